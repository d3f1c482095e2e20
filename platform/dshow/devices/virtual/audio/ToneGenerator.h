#pragma once
// A continuous sine tone in any standard PCM mode; the phase runs on across buffers.
#include <cstdint>
#include <span>

#include "dshow/media/alsa/PcmModes.h"

namespace dshow {

class ToneGenerator {
public:
    // amplitude: 0..1 of full scale.
    ToneGenerator(const PcmMode& mode, double frequency, double amplitude = 0.5);

    // Fills out with whole frames (out.size() a multiple of the block size).
    void Fill(std::span<std::uint8_t> out);
    std::uint64_t FramesProduced() const { return frames_; }

private:
    PcmMode mode_;
    double frequency_;
    double amplitude_;
    std::uint64_t frames_ = 0;
};

}  // namespace dshow
