// The capture control's plain records for formats: a video mode, an audio mode and the
// decoding size of a DV source. A record of all zeros stands for no mode.
#pragma once

#include "winapi/Guid.h"

#include <cstdint>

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
