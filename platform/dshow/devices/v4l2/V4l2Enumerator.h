#pragma once
// Lists the video capture nodes, in an order that stays put across runs and replugs.
#include "dshow/devices/v4l2/V4l2Io.h"

#include <string>
#include <vector>

namespace dshow {

struct V4l2DeviceInfo {
    std::string path;     // /dev/videoN
    std::string card;     // the driver's name for the device: the FriendlyName
    std::string driver;
    std::string busInfo;  // bus address, e.g. usb-0000:00:14.0-2
};

// Capture nodes only (metadata, output and codec nodes are left out), sorted by bus address,
// then by node number.
std::vector<V4l2DeviceInfo> EnumerateV4l2Devices(V4l2Io& io);

// QUERYCAP on an open node; false unless it is a streaming video capture node.
bool QueryCaptureNode(V4l2Io& io, int fd, const std::string& path, V4l2DeviceInfo& info);

}  // namespace dshow
