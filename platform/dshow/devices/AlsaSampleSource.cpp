/*
 * Adapts an ALSA capture to the audio pin's sample source. Read waits for one period, and
 * Interrupt, called from another thread, cuts that wait short with S_FALSE.
 */
#include "dshow/devices/AlsaSampleSource.h"

#include "dshow/devices/AudioCapture.h"

namespace dshow {

AlsaSampleSource::AlsaSampleSource(std::string device, std::unique_ptr<AlsaIo> io)
    : device_(std::move(device)), capture_(std::move(io))
{
}

HRESULT AlsaSampleSource::Start() { return capture_.Restart(); }

HRESULT AlsaSampleSource::Read(std::vector<std::uint8_t>& buffer, std::chrono::steady_clock::time_point& captured)
{
    // An interrupt raised before the read began ends it at once.
    if (interrupt_.Take())
        return S_FALSE;
    const HRESULT hr = capture_.ReadPeriod(buffer, interrupt_.Fd());
    // Takes the signal that ended the wait, so the next read is not cut short too.
    if (hr == S_FALSE)
        interrupt_.Take();
    captured = capture_.PeriodCapturedAt();
    return hr;
}

HRESULT CreateAlsaCaptureFilter(const std::string& device, REFIID riid, void** ppv)
{
    ComPtr<AudioCaptureFilter> filter(
        new AudioCaptureFilter(std::make_unique<AlsaSampleSource>(device, MakeSystemAlsaIo())));
    return filter->QueryInterface(riid, ppv);
}

} // namespace dshow
