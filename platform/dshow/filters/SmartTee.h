// Splits one video stream into a capture and a preview branch. The capture output
// ("Capture") gets every sample; the preview output ("Preview") gets the same samples,
// shared and without time stamps, only while its receiver keeps up: preview samples are
// passed on from a thread of their own and dropped while the previous one is still on
// its way, so a slow preview never delays capture. Both outputs offer IAMStreamControl.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/filters/PassThroughPins.h"

namespace dshow {

class SmartTee final : public BaseFilter {
public:
    SmartTee();
    // Stops the preview thread while the pins are still whole, should the graph not have.
    ~SmartTee() override;

    InputPin& Input() const;
    OutputPin& Capture() const;
    OutputPin& Preview() const;

private:
    class In;
    class CapturePin;
    class PreviewPin;
    HRESULT ReceiveSample(IMediaSample* sample);

    In* input_;
    CapturePin* capture_;
    PreviewPin* preview_;
};

} // namespace dshow
