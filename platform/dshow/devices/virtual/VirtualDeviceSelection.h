// Which virtual devices the environment asks for: VIRTUAL_CAPTURE_DEVICES unset or empty
// means none, "1" one of each kind, otherwise a comma-separated list of kinds in which
// a kind may repeat ("camera,camera" gives two cameras).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dshow {

class VirtualDeviceSelection {
public:
    // Reads VIRTUAL_CAPTURE_DEVICES now.
    static VirtualDeviceSelection FromEnvironment();
    explicit VirtualDeviceSelection(std::string_view setting);

    // How many devices of the kind to list; "1" gives one of each kind.
    int Count(std::string_view kind) const;

private:
    bool all_ = false;
    std::vector<std::string> kinds_;
};

} // namespace dshow
