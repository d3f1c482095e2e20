// ControlStream: starts and stops the capture pins of a category (and major type) together
// with the first filter downstream of each that controls its stream too (the multiplexer),
// so the file sees the same start and stop. Only the downstream stop carries the stop cookie.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

HRESULT ControlStreams(IFilterGraph* graph, const GUID& category, const GUID* majorType, IBaseFilter* filter,
                       const REFERENCE_TIME* start, const REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie);

} // namespace dshow
