// Base of live source filters. Its pins are LiveSourcePins, each with its own streaming
// thread. A live source produces nothing while paused, so GetState answers
// VFW_S_CANT_CUE in that state, as the graph expects of live sources.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/LiveSourcePin.h"

namespace dshow {

class LiveSource : public BaseFilter {
public:
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;

protected:
    explicit LiveSource(const CLSID& clsid);
    // Stops streaming while the pins are still whole, should the graph not have done so.
    ~LiveSource() override;
};

} // namespace dshow
