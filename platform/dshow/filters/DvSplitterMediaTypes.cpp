/*
 * Builds the media types the DV filters offer and the test by which they recognise DV video. The
 * two picture types share one subtype and differ in major type and format block.
 */
#include "dshow/filters/DvSplitterMediaTypes.h"

#include "dshow/media/codecs/DvFormat.h"

namespace dshow {

MediaType DvInterleavedType()
{
    MediaType type;
    type->majortype = MEDIATYPE_Interleaved;
    type->subtype = MEDIASUBTYPE_dvsd;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = dv::kFrameBytes;
    const DVINFO info{};
    type.SetFormat(FORMAT_DvInfo, &info, sizeof info);
    return type;
}

MediaType DvVideoType()
{
    MediaType type = MakeVideoType(MEDIASUBTYPE_dvsd, dv::kWidth, dv::kHeight, 24, MEDIASUBTYPE_dvsd.Data1,
                                   dv::kFrameInterval);
    auto* info = type.FormatAs<VIDEOINFOHEADER>();
    // The frame is compressed to a fixed size, so width x height x 24 bits would give the wrong
    // figure.
    info->bmiHeader.biSizeImage = dv::kFrameBytes;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = dv::kFrameBytes;
    return type;
}

MediaType DvAudioType()
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = dv::kAudioChannels;
    wave.nSamplesPerSec = dv::kAudioRate;
    // Two bytes for each 16-bit sample: 48 kHz stereo gives blocks of 4 bytes and 192000 bytes a
    // second.
    wave.nBlockAlign = dv::kAudioChannels * 2;
    wave.nAvgBytesPerSec = dv::kAudioRate * wave.nBlockAlign;
    wave.wBitsPerSample = 16;
    return MakeAudioType(wave);
}

bool IsDvVideo(const AM_MEDIA_TYPE& type)
{
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_dvsd;
}

} // namespace dshow
