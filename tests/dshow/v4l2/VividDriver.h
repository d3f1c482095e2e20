// The kernel's vivid webcam in the test VM: unbinding its driver takes the camera away as
// unplugging a USB camera does (an open device fails with ENODEV and the node goes);
// binding brings it back.
#pragma once

#include <fstream>
#include <string>

namespace dshow::testing {

// Writes to the vivid driver's "bind" or "unbind" file; false where it cannot (not root).
inline bool WriteVividDriverFile(const char* file, const char* text)
{
    std::ofstream out(std::string("/sys/bus/platform/drivers/vivid/") + file);
    out << text << std::flush;
    return bool(out);
}

inline bool UnbindVivid() { return WriteVividDriverFile("unbind", "vivid.0"); }
inline bool BindVivid() { return WriteVividDriverFile("bind", "vivid.0"); }

} // namespace dshow::testing
