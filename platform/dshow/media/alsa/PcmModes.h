#pragma once
// The PCM capture modes audio sources offer: 8 to 48 kHz, 8 or 16 bit, mono or stereo.
#include <cstdint>
#include <vector>

namespace dshow {

struct PcmMode {
    std::uint32_t samplesPerSec = 44100;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t channels = 2;

    std::uint32_t BlockAlign() const { return std::uint32_t{channels} * bitsPerSample / 8; }
    std::uint32_t AvgBytesPerSec() const { return samplesPerSec * BlockAlign(); }
    friend bool operator==(const PcmMode&, const PcmMode&) = default;
};

// Every rate × sample size × channel count, highest quality first.
std::vector<PcmMode> StandardPcmModes();
bool IsStandardPcmMode(const PcmMode& mode);

}  // namespace dshow
