#pragma once
// Which FFmpeg codec stands behind an AVI stream format, and how its audio is counted.
#include <cstdint>
#include <optional>

#include "dshow/media/avi/AviStreamFormats.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

namespace dshow {

struct VideoCoding {
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::uint32_t tag = 0;  // FOURCC written to the header; 0 for BI_RGB
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
};

struct AudioCodingTraits {
    AVCodecID codecId = AV_CODEC_ID_NONE;
    bool pcmLike = false;         // one sample per block byte group; silence can be synthesised
    std::uint8_t silence = 0;     // byte value of silence for pcmLike codings
    bool packetPerFrame = false;  // each packet is one coded frame of samplesPerBlock samples
};

std::optional<VideoCoding> VideoCodingFor(const AviVideoFormat& format);
std::optional<AudioCodingTraits> AudioCodingFor(const AviAudioFormat& format);
std::int64_t SamplesInPacket(const AviAudioFormat& format, const AudioCodingTraits& traits, std::size_t bytes);

}  // namespace dshow
