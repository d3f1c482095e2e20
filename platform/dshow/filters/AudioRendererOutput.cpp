#include "dshow/filters/AudioRendererOutput.h"

#include <algorithm>

namespace dshow {

HRESULT PacedSilentOutput::Write(std::span<const std::uint8_t> pcm, const WakeSignal& stop)
{
    const auto now = std::chrono::steady_clock::now();
    const auto playedFor = [&] {
        return std::chrono::microseconds(static_cast<std::int64_t>(played_ * 1'000'000 / mode_.AvgBytesPerSec()));
    };
    // After a gap (a pause, a late source) the output starts again from now, as a sound
    // card that ran dry does.
    if (played_ == 0 || start_ + playedFor() < now) {
        start_ = now;
        played_ = 0;
    }
    played_ += pcm.size();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(start_ + playedFor() - kBufferAhead - now);
    return wait.count() > 0 && stop.WaitFor(wait) ? S_FALSE : S_OK;
}

} // namespace dshow
