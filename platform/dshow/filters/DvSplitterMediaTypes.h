// The media types of the DV filters: the camcorder's interleaved stream, the DV video
// and PCM audio it splits into.
#pragma once

#include "dshow/core/MediaTypes.h"

namespace dshow {

MediaType DvInterleavedType();
MediaType DvVideoType();
MediaType DvAudioType();
bool IsDvVideo(const AM_MEDIA_TYPE& type);

} // namespace dshow
