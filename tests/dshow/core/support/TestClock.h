// A reference clock on the monotonic clock, in 100 ns units.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

#include <chrono>

namespace dshow::test {

class TestClock final : public ComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override
    {
        if (!time)
            return E_POINTER;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        *time = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
        return S_OK;
    }
};

} // namespace dshow::test
