// Video input devices for machines without cameras, as VIRTUAL_CAPTURE_DEVICES asks:
// "camera" (the "Virtual Test Camera") and "legacycamera" (the "Virtual Legacy Camera").
// A kind named twice gives two devices of the same FriendlyName.
#pragma once

#include "dshow/devices/DeviceProvider.h"

namespace dshow {

class VirtualCameraProvider final : public DeviceProvider {
public:
    std::vector<DeviceDescription> ListDevices() override;
};

} // namespace dshow
