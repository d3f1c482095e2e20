/*
 * Checks a video compressor's settings and turns them into state bytes and back, with LoadState
 * accepting nothing that IsValid would refuse.
 */
#include "dshow/media/codecs/VideoEncoderSettings.h"

namespace dshow {

bool IsValid(const VideoEncoderSettings& settings)
{
    return settings.quality >= 1 && settings.quality <= 100 && settings.keyFrameInterval >= 1 &&
           settings.keyFrameInterval <= 65535;
}

std::vector<std::uint8_t> SaveState(const VideoEncoderSettings& settings)
{
    return {kVideoEncoderStateVersion, static_cast<std::uint8_t>(settings.quality),
            static_cast<std::uint8_t>(settings.keyFrameInterval & 0xFF),
            static_cast<std::uint8_t>(settings.keyFrameInterval >> 8)};
}

HRESULT LoadState(std::span<const std::uint8_t> state, VideoEncoderSettings& settings)
{
    // The size is tested first, so an empty span never has state[0] read.
    if (state.size() != kVideoEncoderStateSize || state[0] != kVideoEncoderStateVersion)
        return E_INVALIDARG;
    // Low byte first: 0x2C, 0x01 gives 300.
    const VideoEncoderSettings loaded{state[1], state[2] | state[3] << 8};
    if (!IsValid(loaded))
        return E_INVALIDARG;
    settings = loaded;
    return S_OK;
}

}  // namespace dshow
