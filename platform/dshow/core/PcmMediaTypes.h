// PCM sound as media types: the type of a PCM mode, and the mode a type describes.
#pragma once

#include "dshow/core/MediaTypes.h"
#include "dshow/media/alsa/PcmModes.h"

#include <optional>

namespace dshow {

// An audio type in FORMAT_WaveFormatEx for the mode.
MediaType PcmMediaType(const PcmMode& mode);

// The mode of a PCM audio type whose header is whole and agrees with itself (block align
// and byte rate as rate, sample size and channels make them); nullopt for any other type.
// Whether the mode is one a filter takes is the filter's own question.
std::optional<PcmMode> PcmModeOf(const AM_MEDIA_TYPE& type);
// The same, for the standard modes only: what audio devices capture and play.
std::optional<PcmMode> StandardPcmModeOf(const AM_MEDIA_TYPE& type);

} // namespace dshow
