#pragma once
// Plain descriptions of the streams an AVI file carries, in the terms of the AVI headers
// themselves (BITMAPINFOHEADER and WAVEFORMATEX fields), so callers need no FFmpeg types.
#include <cstdint>
#include <vector>

#include "dshow/media/Fourcc.h"

namespace dshow {

// biCompression of uncompressed RGB frames.
inline constexpr std::uint32_t kBiRgb = 0;

struct AviVideoFormat {
    std::int32_t width = 0;
    // Positive: bottom-up rows, as DIBs from capture pins are stored.
    std::int32_t height = 0;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = kBiRgb;  // FOURCC, or kBiRgb
    // 100 ns units; the nominal frame duration of the source. Frame times are placed on
    // this grid, and the header's rate is derived from it.
    std::int64_t frameInterval = 333333;
    std::vector<std::uint8_t> extradata;  // codec private data written after the header
};

// WAVE_FORMAT tags of the audio codings AVI carries here.
inline constexpr std::uint16_t kWaveFormatPcm = 0x0001;
inline constexpr std::uint16_t kWaveFormatALaw = 0x0006;
inline constexpr std::uint16_t kWaveFormatMuLaw = 0x0007;
inline constexpr std::uint16_t kWaveFormatImaAdpcm = 0x0011;
inline constexpr std::uint16_t kWaveFormatMpeg = 0x0050;      // MPEG-1 layer 1/2
inline constexpr std::uint16_t kWaveFormatMpegLayer3 = 0x0055;

// The fields of WAVEFORMATEX plus its trailing bytes.
struct AviAudioFormat {
    std::uint16_t formatTag = kWaveFormatPcm;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 176400;
    std::uint16_t blockAlign = 4;  // 0 for MPEG audio: one coded frame per packet
    std::uint16_t bitsPerSample = 16;
    // Samples per channel in one coded block (ADPCM, MPEG); 0 for PCM-like codings.
    std::uint32_t samplesPerBlock = 0;
    std::vector<std::uint8_t> extradata;
};

AviAudioFormat MakePcmFormat(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample, std::uint16_t channels);

}  // namespace dshow
