// A tee with as many outputs as are connected, plus always one free output: connecting
// the last free one ("Output1", "Output2", ...) adds the next. Outputs are never taken
// away, so one that is disconnected stays as a further free output. Every output gets
// every sample, in the input's type.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/filters/PassThroughPins.h"

#include <vector>

namespace dshow {

class InfinitePinTee final : public BaseFilter {
public:
    InfinitePinTee();

    InputPin& Input() const;
    // Outputs in the order they were made; the last one is free.
    std::vector<OutputPin*> Outputs() const;

private:
    class In;
    class Out;
    bool HasFreeOutput() const;
    void AddFreeOutput();
    HRESULT ReceiveSample(IMediaSample* sample);

    In* input_;
    // Changes only while stopped (connections do), so the streaming thread reads it unlocked.
    std::vector<Out*> outputs_;
};

} // namespace dshow
