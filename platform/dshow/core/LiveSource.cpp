/*
 * Stops streaming on destruction and reports a paused filter with a success code that says no data
 * is waiting.
 */
#include "dshow/core/LiveSource.h"

#include "dshow/core/Errors.h"

namespace dshow {

LiveSource::LiveSource(const CLSID& clsid) : BaseFilter(clsid) {}

LiveSource::~LiveSource() { Stop(); }

HRESULT LiveSource::GetState(DWORD msTimeout, FILTER_STATE* state)
{
    const HRESULT hr = BaseFilter::GetState(msTimeout, state);
    return SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
}

} // namespace dshow
