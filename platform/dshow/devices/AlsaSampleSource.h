// Audio capture from an ALSA capture PCM, one period per read.
#pragma once

#include "com/Unknown.h"
#include "dshow/media/alsa/AlsaCapture.h"
#include "dshow/devices/AudioCaptureSource.h"
#include "dshow/media/WakeSignal.h"

#include <string>

namespace dshow {

class AlsaSampleSource final : public AudioSampleSource {
public:
    AlsaSampleSource(std::string device, std::unique_ptr<AlsaIo> io);

    HRESULT Open(const PcmMode& mode) override { return capture_.Open(device_, mode); }
    HRESULT Start() override;
    HRESULT Read(std::vector<std::uint8_t>& buffer, std::chrono::steady_clock::time_point& captured) override;
    void Interrupt() override { interrupt_.Raise(); }
    void Close() override { capture_.Close(); }

private:
    std::string device_;
    AlsaCapture capture_;
    WakeSignal interrupt_; // raised until the read it cuts short, or the next one, takes it
};

// A new audio capture filter on this ALSA device, queried for riid.
HRESULT CreateAlsaCaptureFilter(const std::string& device, REFIID riid, void** ppv);

} // namespace dshow
