// Where the capture graph builder looks for an interface, in order: the filter itself;
// its pins (with a category: only its output pins of that category and major type);
// the filters and pins downstream of those pins; the filters and pins upstream of the
// filter. LOOK_UPSTREAM_ONLY and LOOK_DOWNSTREAM_ONLY search one side and skip the filter.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

HRESULT FindInterfaceNear(const GUID* category, const GUID* majorType, IBaseFilter* filter, REFIID riid, void** ppv);

} // namespace dshow
