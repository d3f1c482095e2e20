/*
 * Translates DirectShow media types into the AVI writer's stream descriptions, and returns nothing
 * for a type the writer cannot store. Both functions check the type GUIDs and the format block
 * first, copy the fields, and let the codec mapping decide last. The input pins use the result to
 * accept a type, and the multiplexer uses it again to declare the stream.
 */
#include "dshow/filters/AviMuxFormats.h"

#include "dshow/media/avi/AviCodecMapping.h"

#include <cstring>

namespace dshow {
namespace {

// In 100 ns units, so 333,333 for 30 frames per second; used when the type gives no positive frame
// time.
constexpr std::int64_t kFallbackFrameInterval = UNITS / 30;

// Samples per channel in one MPEG audio frame: layer 3 below 32 kHz codes half frames.
std::uint32_t MpegFrameSamples(const WAVEFORMATEX& wave)
{
    // MP3 at 24,000 Hz gives 576, while at 44,100 Hz, or for WAVE_FORMAT_MPEG at either rate, it
    // is 1152.
    return wave.wFormatTag == WAVE_FORMAT_MPEGLAYER3 && wave.nSamplesPerSec < 32000 ? 576 : 1152;
}

} // namespace

std::optional<AviVideoFormat> AviVideoFormatOf(const MediaType& type)
{
    if (type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo)
        return std::nullopt;
    const auto* info = type.FormatAs<VIDEOINFOHEADER>();
    if (!info)
        return std::nullopt;
    AviVideoFormat format;
    format.width = info->bmiHeader.biWidth;
    format.height = info->bmiHeader.biHeight;
    format.bitCount = info->bmiHeader.biBitCount;
    format.compression = info->bmiHeader.biCompression;
    format.frameInterval = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : kFallbackFrameInterval;
    // Whatever follows the 88-byte header is codec data: a 128-byte format block yields 40 bytes,
    // and one of exactly 88 yields none.
    const BYTE* extra = type->pbFormat + sizeof(VIDEOINFOHEADER);
    const BYTE* end = type->pbFormat + type->cbFormat;
    format.extradata.assign(extra, end);
    // A negative height passes, since it marks a top-down picture; only zero is refused.
    if (!VideoCodingFor(format) || format.width <= 0 || format.height == 0)
        return std::nullopt;
    return format;
}

std::optional<AviAudioFormat> AviAudioFormatOf(const MediaType& type)
{
    if (type->majortype != MEDIATYPE_Audio || type->formattype != FORMAT_WaveFormatEx)
        return std::nullopt;
    const WAVEFORMATEX* wave = type.WaveFormat();
    // The extra bytes must lie inside the block, because they are read below. With the 18-byte
    // header, a cbSize of 2 needs a cbFormat of at least 20.
    if (!wave || sizeof(WAVEFORMATEX) + wave->cbSize > type->cbFormat)
        return std::nullopt;
    AviAudioFormat format;
    format.formatTag = wave->wFormatTag;
    format.channels = wave->nChannels;
    format.samplesPerSec = wave->nSamplesPerSec;
    format.avgBytesPerSec = wave->nAvgBytesPerSec;
    format.blockAlign = wave->nBlockAlign;
    format.bitsPerSample = wave->wBitsPerSample;
    const BYTE* extra = type->pbFormat + sizeof(WAVEFORMATEX);
    switch (wave->wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM: {
        // The trailing word is the samples per block; the AVI writer writes it itself.
        WORD samplesPerBlock = 0;
        // With fewer than two extra bytes the count stays 0. The copy avoids reading a WORD
        // through a pointer that may be unaligned.
        if (wave->cbSize >= sizeof samplesPerBlock)
            std::memcpy(&samplesPerBlock, extra, sizeof samplesPerBlock);
        format.samplesPerBlock = samplesPerBlock;
        break;
    }
    case WAVE_FORMAT_MPEG:
    case WAVE_FORMAT_MPEGLAYER3:
        format.samplesPerBlock = MpegFrameSamples(*wave);
        break;
    default:
        format.extradata.assign(extra, extra + wave->cbSize);
        break;
    }
    // A block size of 0 is accepted only for codings that store one packet per frame.
    const auto traits = AudioCodingFor(format);
    if (!traits || format.channels == 0 || format.samplesPerSec == 0 ||
        (format.blockAlign == 0 && !traits->packetPerFrame))
        return std::nullopt;
    return format;
}

} // namespace dshow
