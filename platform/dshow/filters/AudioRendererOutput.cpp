#include "dshow/filters/AudioRendererOutput.h"

#include <thread>

namespace dshow {

HRESULT PacedSilentOutput::Write(std::span<const std::uint8_t> pcm)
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
    std::this_thread::sleep_until(start_ + playedFor() - kBufferAhead);
    return S_OK;
}

} // namespace dshow
