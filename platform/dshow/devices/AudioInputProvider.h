// The audio input category: ALSA capture PCMs, then the "Virtual Microphone" when
// virtual devices are on.
#pragma once

#include "dshow/devices/DeviceProvider.h"
#include "dshow/media/alsa/AlsaIo.h"

#include <functional>

namespace dshow {

class AudioInputProvider final : public DeviceProvider {
public:
    using IoFactory = std::function<std::unique_ptr<AlsaIo>()>;
    explicit AudioInputProvider(IoFactory makeIo = MakeSystemAlsaIo);

    std::vector<DeviceDescription> ListDevices() override;

private:
    IoFactory makeIo_;
};

} // namespace dshow
