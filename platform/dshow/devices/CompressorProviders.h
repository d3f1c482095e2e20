// The compressor categories: the video and audio encoders this FFmpeg build offers for
// AVI, each a compressor filter.
#pragma once

#include "dshow/devices/DeviceProvider.h"

namespace dshow {

class VideoCompressorProvider final : public DeviceProvider {
public:
    std::vector<DeviceDescription> ListDevices() override;
};

class AudioCompressorProvider final : public DeviceProvider {
public:
    std::vector<DeviceDescription> ListDevices() override;
};

} // namespace dshow
