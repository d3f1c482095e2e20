// The formats of the virtual cameras: YUY2, RGB24, RGB32 and MJPG, each at the common
// sizes from 160x120 to 1920x1080, at 5 to 60 frames per second (30 by default).
#pragma once

#include "dshow/devices/VideoCapability.h"
#include "dshow/media/VideoSubtype.h"

#include <optional>
#include <vector>

namespace dshow {

inline constexpr REFERENCE_TIME kVirtualCameraFastestInterval = UNITS / 60;
inline constexpr REFERENCE_TIME kVirtualCameraSlowestInterval = UNITS / 5;
inline constexpr REFERENCE_TIME kVirtualCameraDefaultInterval = UNITS / 30;

const std::vector<VideoCapability>& VirtualCameraCapabilities();
// Index of the default format (YUY2 640x480) in that list.
std::size_t VirtualCameraDefaultCapability();

// The picture layout of a subtype the virtual cameras produce.
std::optional<VideoSubtype> VirtualCameraSubtype(const GUID& subtype);

} // namespace dshow
