/*
 * Reports steady clock time in REFERENCE_TIME units; its epoch is arbitrary, so only differences
 * between readings carry meaning.
 */
#include "dshow/core/graph/MonotonicClock.h"

#include <chrono>

namespace dshow {

HRESULT MonotonicClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    using Ticks = std::chrono::duration<REFERENCE_TIME, std::ratio<1, UNITS>>;
    *time = std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return S_OK;
}

} // namespace dshow
