/*
 * Holds the camera's control values and answers the host's class requests about them. One static
 * table describes the controls, and both the answers and the descriptor bits are derived from it.
 * Controls keeps the current values by name and a separate list of what the host set; a single
 * lock covers both, since the control thread writes them while another thread may read. SET_CUR
 * goes through Find, Decode and a check of the value before anything is stored.
 */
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

// Low byte first, then the sign is carried up: -64 arrives as C0 FF, gives 0xFFC0, and with bit 15
// set becomes 0xFFFFFFC0. Four bytes need no extension, and a shift by 32 would be undefined.
// bytes must hold at least size bytes, which Set checks.
int32_t Decode(const std::vector<uint8_t>& bytes, const ControlDefinition& definition) {
    const uint8_t size = definition.size;
    uint32_t value = 0;
    for (uint8_t i = 0; i < size; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    if (definition.isSigned && size < 4 && (value & (1u << (8 * size - 1)))) value |= ~0u << (8 * size);
    return int32_t(value);
}

}  // namespace

const std::vector<ControlDefinition>& ControlDefinitions() {
    static const std::vector<ControlDefinition> definitions{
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
    return definitions;
}

// Each control contributes its bit: 1 and 3 give the camera terminal 0x000A; 0, 1, 6, 9 and 12
// give the processing unit 0x1243.
uint32_t ControlBits(uint8_t unit) {
    uint32_t bits = 0;
    for (const ControlDefinition& definition : ControlDefinitions())
        if (definition.unit == unit) bits |= 1u << definition.bit;
    return bits;
}

// Every name in the table gets a value here, so the lookups with at() in Get find one; Value
// throws for a name not in the table.
Controls::Controls() {
    for (const ControlDefinition& definition : ControlDefinitions())
        current_[definition.name] = definition.defaultValue;
}

const ControlDefinition* Controls::Find(uint8_t unit, uint8_t selector) const {
    for (const ControlDefinition& definition : ControlDefinitions())
        if (definition.unit == unit && definition.selector == selector) return &definition;
    return nullptr;
}

std::optional<std::vector<uint8_t>> Controls::Get(uint8_t unit, uint8_t selector, uint8_t request) const {
    const ControlDefinition* definition = Find(unit, selector);
    if (!definition) return std::nullopt;
    std::lock_guard guard(lock_);
    switch (request) {
    case UVC_GET_CUR: return Encode(current_.at(definition->name), definition->size);
    case UVC_GET_MIN: return Encode(definition->minimum, definition->size);
    case UVC_GET_MAX: return Encode(definition->maximum, definition->size);
    case UVC_GET_RES: return Encode(definition->resolution, definition->size);
    case UVC_GET_DEF: return Encode(definition->defaultValue, definition->size);
    case UVC_GET_LEN: return Encode(definition->size, 2);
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
    const ControlDefinition* definition = Find(unit, selector);
    if (!definition || data.size() < definition->size) return false;
    const int32_t value = Decode(data, *definition);
    // Selectors repeat between units, brightness and exposure mode both being 2, so the unit is
    // tested too. The mode must be exactly one of the offered bits: 8 passes against the mask 9,
    // while 9 has two bits, 2 is not offered and 0 has none.
    const bool valid = definition->selector == UVC_CT_AE_MODE_CONTROL && definition->unit == kCameraTerminal
                           ? (value & definition->resolution) != 0 && (value & (value - 1)) == 0
                           : value >= definition->minimum && value <= definition->maximum;
    if (!valid) return false;
    std::lock_guard guard(lock_);
    current_[definition->name] = value;
    // Setting gain 10, contrast 50 and gain 20 records gain=20 before contrast=50: a later value
    // replaces the first in its place.
    const auto recorded =
        std::find_if(record_.begin(), record_.end(), [&](const auto& r) { return r.first == definition->name; });
    if (recorded == record_.end())
        record_.emplace_back(definition->name, value);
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
