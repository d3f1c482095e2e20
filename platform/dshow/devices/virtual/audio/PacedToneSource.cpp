/*
 * Hands out a tone in buffers of fixed length, using the generator's frame count as the only
 * record of position, so deadlines and stream times both follow from it.
 */
#include "dshow/devices/virtual/audio/PacedToneSource.h"

namespace dshow {

PacedToneSource::PacedToneSource(const PcmMode& mode, std::uint32_t bufferFrames, PacingClock& clock)
    : mode_(mode), bufferFrames_(bufferFrames), clock_(clock), tone_(mode, kFrequency)
{
}

void PacedToneSource::Start() { start_ = clock_.Now(); }

HRESULT PacedToneSource::NextBuffer(std::vector<std::uint8_t>& buffer, std::int64_t& time)
{
    const std::uint64_t first = tone_.FramesProduced();
    const std::uint64_t end = first + bufferFrames_;
    // With 882 frames at 44,100 Hz the first buffer is due 20 ms after the start and stamped 0,
    // the second due at 40 ms and stamped 200,000.
    const auto due = start_ + std::chrono::nanoseconds(static_cast<std::int64_t>(end * 1'000'000'000 / mode_.samplesPerSec));
    // Leaving before Fill keeps the position, so a stopped wait skips no samples.
    if (!clock_.WaitUntil(due))
        return S_FALSE;
    buffer.resize(std::size_t{bufferFrames_} * mode_.BlockAlign());
    tone_.Fill(buffer);
    time = static_cast<std::int64_t>(first * 10'000'000 / mode_.samplesPerSec);
    return S_OK;
}

}  // namespace dshow
