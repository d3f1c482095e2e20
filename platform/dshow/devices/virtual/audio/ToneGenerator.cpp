/*
 * Computes sine samples from a running frame count and writes them as interleaved PCM, the same
 * value in each channel. The count lives on between calls, so consecutive buffers join without a
 * jump.
 */
#include "dshow/devices/virtual/audio/ToneGenerator.h"

#include <cmath>
#include <numbers>

namespace dshow {

ToneGenerator::ToneGenerator(const PcmMode& mode, double frequency, double amplitude)
    : mode_(mode), frequency_(frequency), amplitude_(amplitude)
{
}

void ToneGenerator::Fill(std::span<std::uint8_t> out)
{
    const std::size_t frameBytes = mode_.BlockAlign();
    // Bytes beyond the last whole frame are left unwritten.
    const std::size_t frames = out.size() / frameBytes;
    for (std::size_t i = 0; i < frames; ++i, ++frames_) {
        // The phase comes from the frame count, so it never accumulates rounding error.
        const double cycles = std::fmod(static_cast<double>(frames_) * frequency_ / mode_.samplesPerSec, 1.0);
        const double value = amplitude_ * std::sin(2 * std::numbers::pi * cycles);
        std::uint8_t* frame = out.data() + i * frameBytes;
        for (std::uint16_t c = 0; c < mode_.channels; ++c) {
            if (mode_.bitsPerSample == 8) {
                // 8-bit PCM is unsigned with silence at 128; at amplitude 0.5 the peak is 128 +
                // 63.5, rounded to 192.
                frame[c] = static_cast<std::uint8_t>(std::lround(128 + 127 * value));
            } else {
                const auto sample = static_cast<std::int16_t>(std::lround(32767 * value));
                // 16-bit samples are signed and stored low byte first: a peak of 16,384 (0x4000)
                // becomes 00 40.
                frame[c * 2] = static_cast<std::uint8_t>(sample & 0xFF);
                frame[c * 2 + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
            }
        }
    }
}

}  // namespace dshow
