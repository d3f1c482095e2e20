/*
 * Builds the list of usable cameras by opening each node the V4l2Io reports, asking for its
 * capabilities and keeping those that can stream captured video. Nodes that fail to open or to
 * answer are skipped silently, so an empty list can also mean that access was denied. The result
 * is sorted at the end, independent of the order of discovery.
 */
#include "dshow/devices/v4l2/V4l2Enumerator.h"

#include <algorithm>
#include <cstring>
#include <linux/videodev2.h>

namespace dshow {
namespace {

// A name that fills the whole array may lack a terminator, so the scan stops at capacity.
std::string FixedString(const uint8_t* text, size_t capacity) {
    const auto* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, capacity));
}

// videoN sorts by N, so video10 comes after video2.
bool NodeBefore(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

bool QueryCaptureNode(V4l2Io& io, int fd, const std::string& path, V4l2DeviceInfo& info) {
    v4l2_capability caps{};
    if (io.Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0) return false;
    // device_caps describes this node; capabilities covers every node of the physical device.
    const uint32_t nodeCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(nodeCaps & V4L2_CAP_VIDEO_CAPTURE) || !(nodeCaps & V4L2_CAP_STREAMING)) return false;
    info.path = path;
    info.card = FixedString(caps.card, sizeof caps.card);
    info.driver = FixedString(caps.driver, sizeof caps.driver);
    info.busInfo = FixedString(caps.bus_info, sizeof caps.bus_info);
    return true;
}

std::vector<V4l2DeviceInfo> EnumerateV4l2Devices(V4l2Io& io) {
    std::vector<V4l2DeviceInfo> devices;
    for (const std::string& path : io.ListNodes()) {
        int error = 0;
        V4l2Handle handle = V4l2Handle::Open(io, path, error);
        V4l2DeviceInfo info;
        // The handle closes the node at the end of each pass.
        if (handle && QueryCaptureNode(io, handle.Fd(), path, info)) devices.push_back(std::move(info));
    }
    std::sort(devices.begin(), devices.end(), [](const V4l2DeviceInfo& a, const V4l2DeviceInfo& b) {
        // Nodes with the same bus address fall back to path order.
        if (a.busInfo != b.busInfo) return a.busInfo < b.busInfo;
        return NodeBefore(a.path, b.path);
    });
    return devices;
}

}  // namespace dshow
