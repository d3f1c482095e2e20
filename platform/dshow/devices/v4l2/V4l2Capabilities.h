// The capture pin's format list of a V4L2 camera: one capability per subtype and size
// the driver reports, with its frame-interval range.
#pragma once

#include "dshow/devices/VideoCapability.h"
#include "dshow/devices/v4l2/V4l2Modes.h"

#include <optional>
#include <vector>

namespace dshow {

// Default frame rate of a mode: 30 fps where the range allows it, else the nearest end.
REFERENCE_TIME DefaultFrameInterval(const V4l2Mode& mode);

std::vector<VideoCapability> V4l2Capabilities(const std::vector<V4l2Mode>& modes);

// The format a pin offers first: the driver's first format at 640x480 (the size every
// viewer handles well), else simply the first mode.
std::size_t DefaultCapability(const std::vector<V4l2Mode>& modes);

// The mode a capability came from (same subtype and size).
std::optional<V4l2Mode> ModeOfType(const std::vector<V4l2Mode>& modes, const AM_MEDIA_TYPE& type);

} // namespace dshow
