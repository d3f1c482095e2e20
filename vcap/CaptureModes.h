// The capture control's plain records for formats: a video mode, an audio mode and the
// decoding size of a DV source, with the unit functions that compare and describe modes,
// read them from media types, and the constant tables of DV sizes and subtype names.
// A record of all zeros stands for no mode.
#pragma once

#include "dshow/core/MediaTypes.h"
#include "winapi/Guid.h"

#include <array>
#include <cstdint>
#include <string>

struct TVCapMode {
    GUID MediaType;
    GUID MediaSubType;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t Bits;
    double FrameRate;
    double MinFrameRate;
    double MaxFrameRate;
};

struct TACapMode {
    GUID MediaType;
    GUID MediaSubType;
    std::int32_t SampleRate;
    std::int32_t SampleSize;
    std::int32_t Channels;
    std::int32_t AvgSampleRate;
};

enum TDVResolution : std::uint8_t { dvrDontWorry, dvrFull, dvrHalf, dvrQuater, dvrDC };

// The DV decoder's display code for each resolution (dvrDontWorry is never handed over).
inline constexpr std::array<int, 5> DVResolutionCodes{0, 1000, 1001, 1002, 1003};
// The code of a resolution, 0 for dvrDontWorry and for a value outside the enumeration.
constexpr int DVResolutionCode(TDVResolution resolution)
{
    return resolution < DVResolutionCodes.size() ? DVResolutionCodes[resolution] : 0;
}

// The four video modes of a DV source; row k is also the size of decoder code 1000 + k.
inline constexpr std::array<TVCapMode, 4> DVModes{{
    {{}, {}, 720, 576, 24, 0, 0, 0},
    {{}, {}, 360, 288, 24, 0, 0, 0},
    {{}, {}, 180, 144, 24, 0, 0, 0},
    {{}, {}, 88, 72, 24, 0, 0, 0},
}};
inline constexpr std::array<TDVResolution, 4> DVModeResolutions{dvrFull, dvrHalf, dvrQuater, dvrDC};

struct TSubTypeName {
    const GUID* SubType;
    const char* Name;
};
extern const std::array<TSubTypeName, 12> SubTypeNames;

// Video: same subtype, width, height and bits. Audio: same subtype, then for PCM the same
// rate, sample size and channels, for anything else the same byte rate, rate and channels.
bool IsEqualModes(const TVCapMode& a, const TVCapMode& b);
bool IsEqualModes(const TACapMode& a, const TACapMode& b);

// "640x480x16b (YUY2)"; "44100Hzx16bx2" for PCM, "128kBits/s, 44100Hz, 2" otherwise.
std::string GetModeString(const TVCapMode& mode);
std::string GetModeString(const TACapMode& mode);

// The mode a media type describes: types and, from a VIDEOINFOHEADER(2), the absolute
// picture size and bits; frame rates stay 0. Audio is read only from FORMAT_WaveFormatEx;
// any other audio format gives the zero record.
TVCapMode ReadVideoMode(const AM_MEDIA_TYPE& type);
TACapMode ReadAudioMode(const AM_MEDIA_TYPE& type);
