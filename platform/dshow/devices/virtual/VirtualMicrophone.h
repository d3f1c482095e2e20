// The "Virtual Microphone": an audio capture filter whose source is a 440 Hz tone paced
// in real time by its own clock, in every standard PCM mode.
#pragma once

#include "com/Unknown.h"
#include "dshow/devices/AudioCaptureSource.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/virtual/audio/PacedToneSource.h"

#include <memory>

namespace dshow {

inline constexpr char16_t kVirtualMicrophoneName[] = u"Virtual Microphone";

class ToneSampleSource final : public AudioSampleSource {
public:
    HRESULT Open(const PcmMode& mode) override;
    HRESULT Start() override;
    HRESULT Read(std::vector<std::uint8_t>& buffer, std::chrono::steady_clock::time_point& captured) override;
    void Interrupt() override { clock_.Stop(); }
    void Close() override { tone_.reset(); }

private:
    PcmMode mode_;
    SteadyPacingClock clock_;
    std::unique_ptr<PacedToneSource> tone_;
};

// A new "Virtual Microphone" filter, queried for riid.
HRESULT CreateVirtualMicrophone(REFIID riid, void** ppv);

// The audio input devices VIRTUAL_CAPTURE_DEVICES asks for ("microphone").
class VirtualMicrophoneProvider final : public DeviceProvider {
public:
    std::vector<DeviceDescription> ListDevices() override;
};

} // namespace dshow
