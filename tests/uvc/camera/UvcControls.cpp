#include "uvc/camera/UvcControls.h"

#include "uvc/camera/UvcLayout.h"

#include <algorithm>
#include <linux/usb/video.h>

namespace uvccamera {
namespace {

constexpr int32_t kExposureManual = 1;
constexpr int32_t kExposureAperturePriority = 8;

std::vector<uint8_t> Encode(int32_t value, uint8_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t i = 0; i < size; ++i) bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    return bytes;
}

int32_t Decode(const std::vector<uint8_t>& bytes, const ControlSpec& spec) {
    uint32_t value = 0;
    for (uint8_t i = 0; i < spec.size; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    if (spec.isSigned && spec.size < 4 && (value & (1u << (8 * spec.size - 1)))) value |= ~0u << (8 * spec.size);
    return int32_t(value);
}

}  // namespace

const std::vector<ControlSpec>& ControlSpecs() {
    static const std::vector<ControlSpec> specs{
        {"brightness", kProcessingUnit, UVC_PU_BRIGHTNESS_CONTROL, 0, 2, true, -64, 64, 1, 0},
        {"contrast", kProcessingUnit, UVC_PU_CONTRAST_CONTROL, 1, 2, false, 0, 200, 1, 100},
        {"white_balance_temperature", kProcessingUnit, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, 6, 2, false, 2800,
         6500, 10, 4600},
        {"gain", kProcessingUnit, UVC_PU_GAIN_CONTROL, 9, 2, false, 0, 100, 1, 0},
        {"white_balance_temperature_auto", kProcessingUnit, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, 12, 1,
         false, 0, 1, 1, 1},
        {"exposure_auto", kCameraTerminal, UVC_CT_AE_MODE_CONTROL, 1, 1, false, kExposureManual,
         kExposureAperturePriority, kExposureManual | kExposureAperturePriority, kExposureAperturePriority},
        {"exposure_time_absolute", kCameraTerminal, UVC_CT_EXPOSURE_TIME_ABSOLUTE_CONTROL, 3, 4, false, 1, 5000, 1,
         166},
    };
    return specs;
}

uint32_t ControlBits(uint8_t unit) {
    uint32_t bits = 0;
    for (const ControlSpec& spec : ControlSpecs())
        if (spec.unit == unit) bits |= 1u << spec.bit;
    return bits;
}

Controls::Controls() {
    for (const ControlSpec& spec : ControlSpecs()) current_[spec.name] = spec.defaultValue;
}

const ControlSpec* Controls::Find(uint8_t unit, uint8_t selector) const {
    for (const ControlSpec& spec : ControlSpecs())
        if (spec.unit == unit && spec.selector == selector) return &spec;
    return nullptr;
}

std::optional<std::vector<uint8_t>> Controls::Get(uint8_t unit, uint8_t selector, uint8_t request) const {
    const ControlSpec* spec = Find(unit, selector);
    if (!spec) return std::nullopt;
    std::lock_guard guard(lock_);
    switch (request) {
    case UVC_GET_CUR: return Encode(current_.at(spec->name), spec->size);
    case UVC_GET_MIN: return Encode(spec->minimum, spec->size);
    case UVC_GET_MAX: return Encode(spec->maximum, spec->size);
    case UVC_GET_RES: return Encode(spec->resolution, spec->size);
    case UVC_GET_DEF: return Encode(spec->defaultValue, spec->size);
    case UVC_GET_LEN: return Encode(spec->size, 2);
    case UVC_GET_INFO: {
        // A temperature the camera chooses itself cannot be set meanwhile.
        const bool byCamera = selector == UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL && unit == kProcessingUnit &&
                              current_.at("white_balance_temperature_auto") != 0;
        return std::vector<uint8_t>{uint8_t(UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET |
                                            (byCamera ? UVC_CONTROL_CAP_DISABLED : 0))};
    }
    default: return std::nullopt;
    }
}

bool Controls::Set(uint8_t unit, uint8_t selector, const std::vector<uint8_t>& data) {
    const ControlSpec* spec = Find(unit, selector);
    if (!spec || data.size() < spec->size) return false;
    const int32_t value = Decode(data, *spec);
    const bool valid = spec->selector == UVC_CT_AE_MODE_CONTROL && spec->unit == kCameraTerminal
                           ? (value & spec->resolution) != 0 && (value & (value - 1)) == 0
                           : value >= spec->minimum && value <= spec->maximum;
    if (!valid) return false;
    std::lock_guard guard(lock_);
    current_[spec->name] = value;
    const auto recorded = std::find_if(record_.begin(), record_.end(), [&](const auto& r) { return r.first == spec->name; });
    if (recorded == record_.end())
        record_.emplace_back(spec->name, value);
    else
        recorded->second = value;
    return true;
}

int32_t Controls::Value(const char* name) const {
    std::lock_guard guard(lock_);
    return current_.at(name);
}

std::string Controls::Record() const {
    std::lock_guard guard(lock_);
    std::string text;
    for (const auto& [name, value] : record_) text += name + "=" + std::to_string(value) + "\n";
    return text;
}

}  // namespace uvccamera
