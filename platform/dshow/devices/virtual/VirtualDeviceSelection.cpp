/*
 * Turns the environment setting into either an "all kinds" flag or a list of kind names, which
 * Count then searches. Names are kept as written and not checked, so an unknown kind just matches
 * no provider's question.
 */
#include "dshow/devices/virtual/VirtualDeviceSelection.h"

#include <algorithm>
#include <cstdlib>

namespace dshow {

namespace {

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

VirtualDeviceSelection VirtualDeviceSelection::FromEnvironment()
{
    const char* setting = std::getenv("VIRTUAL_CAPTURE_DEVICES");
    return VirtualDeviceSelection(setting ? setting : "");
}

VirtualDeviceSelection::VirtualDeviceSelection(std::string_view setting)
{
    // Only a lone "1" means all kinds; in "1,camera" it is an ordinary name.
    if (Trimmed(setting) == "1") {
        all_ = true;
        return;
    }
    while (!setting.empty()) {
        const auto comma = setting.find(',');
        // Blank entries are dropped, so "camera, ,camera" still counts two.
        if (std::string_view kind = Trimmed(setting.substr(0, comma)); !kind.empty())
            kinds_.emplace_back(kind);
        setting = comma == std::string_view::npos ? std::string_view{} : setting.substr(comma + 1);
    }
}

int VirtualDeviceSelection::Count(std::string_view kind) const
{
    if (all_)
        return 1;
    return static_cast<int>(std::count(kinds_.begin(), kinds_.end(), kind));
}

} // namespace dshow
