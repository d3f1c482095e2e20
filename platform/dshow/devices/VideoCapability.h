// One entry of a capture pin's format list: a complete media type (the default frame
// rate in AvgTimePerFrame) and the ranges it allows, as IAMStreamConfig reports them.
#pragma once

#include "dshow/core/MediaTypes.h"

#include <span>

namespace dshow {

struct VideoCapability {
    MediaType type;
    VIDEO_STREAM_CONFIG_CAPS caps;
};

// A fixed-size picture offered at frame intervals from minInterval (fastest) to
// maxInterval (slowest); the type carries defaultInterval. sampleSize > 0 overrides
// the image size (the largest compressed frame, for MJPG).
VideoCapability MakeVideoCapability(const GUID& subtype, int width, int height, REFERENCE_TIME minInterval,
                                    REFERENCE_TIME maxInterval, REFERENCE_TIME defaultInterval,
                                    DWORD sampleSize = 0);

// Whether a complete type asks for this capability: video, same subtype and format type,
// same picture size and bit depth, and a frame interval within the range (0 = the
// default). Row order must be the capability's.
bool FitsCapability(const AM_MEDIA_TYPE& type, const VideoCapability& capability);

// The first capability the type fits, or nullptr.
const VideoCapability* FindCapability(const AM_MEDIA_TYPE& type, std::span<const VideoCapability> capabilities);

// The type of a capability with the frame interval the request asked for, so a type
// whose AvgTimePerFrame is 0 gets the capability's default.
MediaType ResolveRequestedType(const AM_MEDIA_TYPE& request, const VideoCapability& capability);

} // namespace dshow
