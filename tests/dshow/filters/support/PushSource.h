// A source the test drives by hand: each Push delivers one sample from the pin's own
// pool on the calling thread, as a streaming thread would, and returns what the
// receiver answered. Like a live source, its pin takes drop reports from downstream.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/OutputPin.h"

#include <optional>
#include <utility>
#include <vector>

namespace dshow::test {

inline constexpr CLSID CLSID_PushSource = MakeGuid("5A1D0C11-7E57-4A11-9E00-0000000000F1");

struct SampleTimes {
    REFERENCE_TIME start;
    REFERENCE_TIME end;
};

class PushSource final : public BaseFilter {
public:
    // bufferSize: at least this many bytes per buffer (for types without a fixed size).
    explicit PushSource(std::vector<MediaType> types, LONG bufferSize = 0,
                        std::optional<GUID> category = std::nullopt);

    OutputPin& Out() const;
    // Frames downstream reported dropped after they were pushed.
    LONG DroppedDownstream() const;

    HRESULT Push(const std::vector<BYTE>& data, std::optional<SampleTimes> times = std::nullopt,
                 bool preroll = false);
    HRESULT PushEndOfStream();
    // Where the data of the latest pushed sample lies.
    const BYTE* LastBuffer() const { return lastBuffer_; }

private:
    class Pin;
    Pin* out_;
    const BYTE* lastBuffer_ = nullptr;
};

} // namespace dshow::test
