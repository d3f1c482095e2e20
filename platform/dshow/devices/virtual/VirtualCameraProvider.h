// Video input devices for machines without cameras, as VIRTUAL_CAPTURE_DEVICES asks:
// "camera" (the "Virtual Test Camera"), "legacycamera" (the "Virtual Legacy Camera")
// and, only when named, "benchcamera" (the "Virtual Benchmark Camera", the test camera
// producing frames as fast as they are taken). A kind named twice gives two devices of
// the same FriendlyName.
#pragma once

#include "dshow/devices/DeviceProvider.h"

namespace dshow {

class VirtualCameraProvider final : public DeviceProvider {
public:
    std::vector<DeviceDescription> ListDevices() override;
};

} // namespace dshow
