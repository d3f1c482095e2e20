// Audio capture from an ALSA capture PCM, one period per read.
#pragma once

#include "com/Unknown.h"
#include "dshow/devices/alsa/AlsaCapture.h"
#include "dshow/filters/AudioCaptureSource.h"

#include <atomic>
#include <string>

namespace dshow {

class AlsaSampleSource final : public AudioSampleSource {
public:
    AlsaSampleSource(std::string device, std::unique_ptr<AlsaIo> io);

    HRESULT Open(const PcmMode& mode) override { return capture_.Open(device_, mode); }
    HRESULT Start() override;
    HRESULT Read(std::vector<std::uint8_t>& buffer) override;
    void Interrupt() override { interrupted_ = true; }
    void Close() override { capture_.Close(); }

private:
    std::string device_;
    AlsaCapture capture_;
    std::atomic<bool> interrupted_{false};
};

// A new audio capture filter on this ALSA device, queried for riid.
HRESULT CreateAlsaCaptureFilter(const std::string& device, REFIID riid, void** ppv);

} // namespace dshow
