// The V4L2 cameras of the video input category: every video capture node, by its card
// name, in the stable order of EnumerateV4l2Devices.
#pragma once

#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/v4l2/V4l2Io.h"

#include <memory>

namespace dshow {

class V4l2CameraProvider final : public DeviceProvider {
public:
    explicit V4l2CameraProvider(std::shared_ptr<V4l2Io> io = std::make_shared<KernelV4l2Io>());
    std::vector<DeviceDescription> ListDevices() override;

private:
    std::shared_ptr<V4l2Io> io_;
};

} // namespace dshow
