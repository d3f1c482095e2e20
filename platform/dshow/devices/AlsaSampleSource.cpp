#include "dshow/devices/AlsaSampleSource.h"

#include "dshow/filters/AudioCapture.h"

namespace dshow {

AlsaSampleSource::AlsaSampleSource(std::string device, std::unique_ptr<AlsaIo> io)
    : device_(std::move(device)), capture_(std::move(io))
{
}

HRESULT AlsaSampleSource::Start()
{
    interrupted_ = false;
    return S_OK;
}

HRESULT AlsaSampleSource::Read(std::vector<std::uint8_t>& buffer)
{
    // A read lasts one period (about 20 ms), so an interruption is seen soon enough.
    if (interrupted_)
        return S_FALSE;
    return capture_.ReadPeriod(buffer);
}

HRESULT CreateAlsaCaptureFilter(const std::string& device, REFIID riid, void** ppv)
{
    ComPtr<AudioCaptureFilter> filter(
        new AudioCaptureFilter(std::make_unique<AlsaSampleSource>(device, MakeSystemAlsaIo())));
    return filter->QueryInterface(riid, ppv);
}

} // namespace dshow
