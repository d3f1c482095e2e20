// The sound cards of the audio input category: ALSA capture PCMs. (The "Virtual
// Microphone" has a provider of its own, VirtualMicrophone.h.)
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
