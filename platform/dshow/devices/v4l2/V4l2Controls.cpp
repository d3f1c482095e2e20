/*
 * Translates camera settings into V4L2 control ids through one constant table, then lists, reads
 * or writes them with ioctls on a descriptor the caller has opened. Listing walks the table and
 * asks the driver about each row; reading and writing pick a row directly by the setting's enum
 * value. Nothing is cached between calls, so answers reflect the driver's state at that moment. A
 * setting may span two controls, the value and its automatic switch, which reading merges into one
 * result and writing handles in a fixed order.
 */
#include "dshow/devices/v4l2/V4l2Controls.h"

#include <array>
#include <cerrno>
#include <linux/videodev2.h>

namespace dshow {
namespace {

struct ControlMapping {
    CameraSetting setting;
    uint32_t valueId;
    uint32_t autoId;  // 0: none
};

// MappingOf indexes this table by enum value, so rows must stay in the order of CameraSetting:
// Exposure has value 12 and must be row 12, counted from 0. A new setting needs its enumerator and
// its row at the same position.
constexpr std::array<ControlMapping, 15> kControls{{
    {CameraSetting::Brightness, V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS},
    {CameraSetting::Contrast, V4L2_CID_CONTRAST, 0},
    {CameraSetting::Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    {CameraSetting::Saturation, V4L2_CID_SATURATION, 0},
    {CameraSetting::Sharpness, V4L2_CID_SHARPNESS, 0},
    {CameraSetting::Gamma, V4L2_CID_GAMMA, 0},
    {CameraSetting::WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {CameraSetting::BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {CameraSetting::Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
    {CameraSetting::Pan, V4L2_CID_PAN_ABSOLUTE, 0},
    {CameraSetting::Tilt, V4L2_CID_TILT_ABSOLUTE, 0},
    {CameraSetting::Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0},
    {CameraSetting::Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
    {CameraSetting::Iris, V4L2_CID_IRIS_ABSOLUTE, 0},
    {CameraSetting::Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
}};

const ControlMapping& MappingOf(CameraSetting setting) { return kControls[size_t(setting)]; }

// Clears query first, so no stale fields go to the driver. On success query also holds the range
// and default that QueryCameraSettings passes on.
bool Offered(V4l2Io& io, int fd, uint32_t id, v4l2_queryctrl& query) {
    query = {};
    query.id = id;
    return io.Ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0 && !(query.flags & V4L2_CTRL_FLAG_DISABLED);
}

// value is overwritten even when the ioctl fails, so callers must test the result before using it.
int Read(V4l2Io& io, int fd, uint32_t id, int32_t& value) {
    v4l2_control control{id, 0};
    const int result = io.Ioctl(fd, VIDIOC_G_CTRL, &control);
    value = control.value;
    return result;
}

int Write(V4l2Io& io, int fd, uint32_t id, int32_t value) {
    v4l2_control control{id, value};
    return io.Ioctl(fd, VIDIOC_S_CTRL, &control);
}

// Exposure's automatic control is a menu; every other one is a boolean.
bool IsAutomatic(uint32_t autoId, int32_t value) {
    // The exposure menu has full auto as 0 and manual as 1, so a plain non-zero test would report
    // both the wrong way round.
    return autoId == V4L2_CID_EXPOSURE_AUTO ? value != V4L2_EXPOSURE_MANUAL : value != 0;
}

}  // namespace

std::vector<CameraSettingRange> QueryCameraSettings(V4l2Io& io, int fd) {
    std::vector<CameraSettingRange> settings;
    for (const auto& mapping : kControls) {
        v4l2_queryctrl query;
        if (!Offered(io, fd, mapping.valueId, query)) continue;
        v4l2_queryctrl autoQuery;
        // An id of 0 means there is no automatic control and must not reach the driver, hence the
        // test before Offered.
        const bool hasAuto = mapping.autoId != 0 && Offered(io, fd, mapping.autoId, autoQuery);
        settings.push_back({mapping.setting, query.minimum, query.maximum, query.step, query.default_value, hasAuto});
    }
    return settings;
}

std::optional<CameraSettingValue> GetCameraSetting(V4l2Io& io, int fd, CameraSetting setting) {
    const ControlMapping& mapping = MappingOf(setting);
    CameraSettingValue result;
    if (Read(io, fd, mapping.valueId, result.value) != 0) return std::nullopt;
    int32_t automatic = 0;
    // A failed read here is not an error: the value is still returned, with automatic left at
    // false.
    if (mapping.autoId != 0 && Read(io, fd, mapping.autoId, automatic) == 0)
        result.automatic = IsAutomatic(mapping.autoId, automatic);
    return result;
}

int SetCameraSetting(V4l2Io& io, int fd, CameraSetting setting, CameraSettingValue value) {
    const ControlMapping& mapping = MappingOf(setting);
    if (mapping.autoId != 0) {
        v4l2_queryctrl autoQuery;
        // Without a usable automatic control, a manual request falls through to the value write
        // and an automatic one is refused.
        if (Offered(io, fd, mapping.autoId, autoQuery)) {
            int result = 0;
            if (mapping.autoId != V4L2_CID_EXPOSURE_AUTO) {
                result = Write(io, fd, mapping.autoId, value.automatic ? 1 : 0);
            } else if (!value.automatic) {
                result = Write(io, fd, mapping.autoId, V4L2_EXPOSURE_MANUAL);
            } else {  // webcams mostly offer aperture priority; others full auto
                result = Write(io, fd, mapping.autoId, V4L2_EXPOSURE_APERTURE_PRIORITY);
                // Just -EINVAL leads to the second try; another error, such as -EBUSY, is returned
                // as it is.
                if (result == -EINVAL) result = Write(io, fd, mapping.autoId, V4L2_EXPOSURE_AUTO);
            }
            if (result != 0) return result;
        } else if (value.automatic) {
            return -EINVAL;
        }
    } else if (value.automatic) {
        return -EINVAL;
    }
    // In automatic mode value.value is ignored and the driver keeps control of the level.
    return value.automatic ? 0 : Write(io, fd, mapping.valueId, value.value);
}

}  // namespace dshow
