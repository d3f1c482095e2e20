/*
 * Translates between PcmMode and audio media types in both directions, taking block align and byte
 * rate from the mode's own arithmetic both when filling a header and when checking one.
 */
#include "dshow/core/PcmMediaTypes.h"

#include <cstring>

namespace dshow {

MediaType PcmMediaType(const PcmMode& mode)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = mode.channels;
    wave.nSamplesPerSec = mode.samplesPerSec;
    wave.nAvgBytesPerSec = mode.AvgBytesPerSec();
    wave.nBlockAlign = static_cast<WORD>(mode.BlockAlign());
    wave.wBitsPerSample = mode.bitsPerSample;
    return MakeAudioType(wave);
}

std::optional<PcmMode> PcmModeOf(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx ||
        type.cbFormat < sizeof(WAVEFORMATEX) || !type.pbFormat)
        return std::nullopt;
    WAVEFORMATEX wave;
    // Copied out because pbFormat is a plain byte pointer with no promise of alignment.
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    if (wave.wFormatTag != WAVE_FORMAT_PCM)
        return std::nullopt;
    const PcmMode mode{wave.nSamplesPerSec, wave.wBitsPerSample, wave.nChannels};
    // For 48000 Hz, 16 bits and two channels the header must say 4 bytes a block and 192000 bytes
    // a second.
    if (wave.nBlockAlign != mode.BlockAlign() || wave.nAvgBytesPerSec != mode.AvgBytesPerSec())
        return std::nullopt;
    return mode;
}

std::optional<PcmMode> StandardPcmModeOf(const AM_MEDIA_TYPE& type)
{
    const std::optional<PcmMode> mode = PcmModeOf(type);
    return mode && IsStandardPcmMode(*mode) ? mode : std::nullopt;
}

} // namespace dshow
