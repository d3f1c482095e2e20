// The graph's reference clock: the system's monotonic clock in 100 ns units.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

namespace dshow {

class MonotonicClock : public ComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override;
};

} // namespace dshow
