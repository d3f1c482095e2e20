#pragma once
// The camera's controls as the host sees them through the class requests (GET_CUR, GET_MIN,
// GET_MAX, GET_RES, GET_DEF, GET_INFO, GET_LEN, SET_CUR), and what the host set, recorded.
// White balance and exposure have an automatic mode; the picture follows brightness,
// contrast and gain.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace uvccamera {

struct ControlDefinition {
    const char* name;  // as recorded
    uint8_t unit;
    uint8_t selector;
    uint8_t bit;   // in the unit's bmControls
    uint8_t size;  // bytes on the wire
    bool isSigned;
    int32_t minimum;
    int32_t maximum;
    int32_t resolution;  // for the exposure mode, the modes offered (a bit mask)
    int32_t defaultValue;
};

const std::vector<ControlDefinition>& ControlDefinitions();
// bmControls of a unit or terminal.
uint32_t ControlBits(uint8_t unit);

class Controls {
public:
    Controls();

    // The answer to a GET request, or empty for a request or control the camera lacks.
    std::optional<std::vector<uint8_t>> Get(uint8_t unit, uint8_t selector, uint8_t request) const;
    // SET_CUR; false for a control the camera lacks or a value out of range.
    bool Set(uint8_t unit, uint8_t selector, const std::vector<uint8_t>& data);

    int32_t Value(const char* name) const;
    // "name=value" lines of what the host set so far, in the order first set.
    std::string Record() const;

private:
    const ControlDefinition* Find(uint8_t unit, uint8_t selector) const;

    mutable std::mutex lock_;
    std::map<std::string, int32_t> current_;
    std::vector<std::pair<std::string, int32_t>> record_;
};

}  // namespace uvccamera
