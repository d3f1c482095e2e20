#pragma once
// Picture and camera settings a V4L2 node offers, by the names the video processing amplifier
// and the camera control use. Values stay in the driver's own units and ranges.
#include "dshow/devices/v4l2/V4l2Io.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dshow {

enum class CameraSetting {
    // processing amplifier
    Brightness, Contrast, Hue, Saturation, Sharpness, Gamma, WhiteBalance, BacklightCompensation, Gain,
    // camera control
    Pan, Tilt, Zoom, Exposure, Iris, Focus,
};

struct CameraSettingRange {
    CameraSetting setting;
    int32_t min;
    int32_t max;
    int32_t step;
    int32_t defaultValue;
    bool hasAuto;  // the driver offers an automatic mode beside the manual value
};

struct CameraSettingValue {
    int32_t value = 0;
    bool automatic = false;
    bool operator==(const CameraSettingValue&) const = default;
};

// Settings the node offers (disabled controls left out).
std::vector<CameraSettingRange> QueryCameraSettings(V4l2Io& io, int fd);
std::optional<CameraSettingValue> GetCameraSetting(V4l2Io& io, int fd, CameraSetting setting);
// Switches the automatic mode first, then writes the value when manual. 0 or -errno.
int SetCameraSetting(V4l2Io& io, int fd, CameraSetting setting, CameraSettingValue value);

}  // namespace dshow
