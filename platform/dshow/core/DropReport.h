// How a stage downstream of a live source tells the source that a frame it delivered was
// dropped after all (a full queue in front of an encoder or the file writing). The source
// then counts it as dropped instead of delivered, so its IAMDroppedFrames counters keep
// telling what reached the end of the stream.
#pragma once

#include "dshow/core/Interfaces.h"

inline constexpr IID IID_IDropReport = MakeGuid("5B9E2C07-41D3-4A8F-B6E1-0C7D93A2F518");

struct IDropReport : IUnknown {
    COM_INTERFACE(IDropReport)
    // Any thread. The frames were delivered before, or are being delivered now.
    virtual void FramesDroppedDownstream(LONG frames) = 0;
};

namespace dshow {

// The drop report of the live source that feeds this input pin, searched upstream through
// the filters in between (their connected inputs); empty when there is none. For state
// changes, never for a streaming thread: it asks the filters on the way for their pins.
ComPtr<IDropReport> FindUpstreamDropReport(IPin& input);

} // namespace dshow
