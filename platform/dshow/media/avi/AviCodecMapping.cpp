/*
 * Translates AVI stream formats into FFmpeg codec ids and works out how many samples a packet of
 * audio holds. AudioCodingFor's traits decide how SamplesInPacket counts, so both must be given
 * the same format. Formats without a mapping yield nullopt.
 */
#include "dshow/media/avi/AviCodecMapping.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace dshow {

std::optional<VideoCoding> VideoCodingFor(const AviVideoFormat& format)
{
    if (format.compression == kBiRgb) {
        if (format.bitCount == 24)
            return VideoCoding{AV_CODEC_ID_RAWVIDEO, 0, AV_PIX_FMT_BGR24};
        if (format.bitCount == 32)
            return VideoCoding{AV_CODEC_ID_RAWVIDEO, 0, AV_PIX_FMT_BGRA};
        return std::nullopt;
    }
    // av_codec_get_id expects a list of tag tables that ends with a null pointer.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, format.compression);
    if (id == AV_CODEC_ID_NONE)
        return std::nullopt;
    return VideoCoding{id, format.compression, AV_PIX_FMT_NONE};
}

std::optional<AudioCodingTraits> AudioCodingFor(const AviAudioFormat& format)
{
    switch (format.formatTag) {
    case kWaveFormatPcm:
        // Silence depends on the coding: unsigned 8-bit PCM rests at its midpoint 0x80, signed
        // 16-bit at zero, and 0xFF and 0xD5 are the mu-law and A-law codes for it.
        if (format.bitsPerSample == 8)
            return AudioCodingTraits{AV_CODEC_ID_PCM_U8, true, 0x80, false};
        if (format.bitsPerSample == 16)
            return AudioCodingTraits{AV_CODEC_ID_PCM_S16LE, true, 0x00, false};
        return std::nullopt;
    case kWaveFormatMuLaw:
        return AudioCodingTraits{AV_CODEC_ID_PCM_MULAW, true, 0xFF, false};
    case kWaveFormatALaw:
        return AudioCodingTraits{AV_CODEC_ID_PCM_ALAW, true, 0xD5, false};
    case kWaveFormatImaAdpcm:
        // Without a block's sample count, SamplesInPacket would count every packet as empty.
        if (format.samplesPerBlock == 0)
            return std::nullopt;
        return AudioCodingTraits{AV_CODEC_ID_ADPCM_IMA_WAV, false, 0, false};
    case kWaveFormatMpeg:
        return AudioCodingTraits{AV_CODEC_ID_MP2, false, 0, true};
    case kWaveFormatMpegLayer3:
        return AudioCodingTraits{AV_CODEC_ID_MP3, false, 0, true};
    default:
        return std::nullopt;
    }
}

// Counts samples per channel; blockAlign must be nonzero unless packetPerFrame is set. 4096 bytes
// of 16-bit stereo PCM make 1024 samples, while 2048 bytes of ADPCM in 1024-byte blocks of 2041
// make 4082. An incomplete trailing block is not counted.
std::int64_t SamplesInPacket(const AviAudioFormat& format, const AudioCodingTraits& traits, std::size_t bytes)
{
    if (traits.packetPerFrame)
        return format.samplesPerBlock;
    if (traits.pcmLike)
        return static_cast<std::int64_t>(bytes / format.blockAlign);
    return static_cast<std::int64_t>(bytes / format.blockAlign) * format.samplesPerBlock;
}

AviAudioFormat MakePcmFormat(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample, std::uint16_t channels)
{
    AviAudioFormat format;
    format.formatTag = kWaveFormatPcm;
    format.channels = channels;
    format.samplesPerSec = samplesPerSec;
    format.bitsPerSample = bitsPerSample;
    // 16-bit stereo gives 4 bytes a frame, and so 176400 bytes a second at 44100 Hz.
    format.blockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    format.avgBytesPerSec = samplesPerSec * format.blockAlign;
    return format;
}

}  // namespace dshow
