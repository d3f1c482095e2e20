#include "dshow/filters/AudioRenderer.h"

#include "dshow/core/Errors.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace dshow {
namespace {

constexpr char kPlaybackDevice[] = "default";

std::optional<PcmMode> PlayableMode(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx ||
        type.cbFormat < sizeof(WAVEFORMATEX) || !type.pbFormat)
        return std::nullopt;
    WAVEFORMATEX wave;
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    const PcmMode mode{wave.nSamplesPerSec, wave.wBitsPerSample, wave.nChannels};
    if (wave.wFormatTag != WAVE_FORMAT_PCM || !IsStandardPcmMode(mode))
        return std::nullopt;
    return mode;
}

bool VirtualDevicesOn()
{
    const char* setting = std::getenv("VIRTUAL_CAPTURE_DEVICES");
    return setting && *setting;
}

} // namespace

AudioRenderer::AudioRenderer(const CLSID& clsid, IoFactory makeIo)
    : RendererFilter(clsid, u"Audio Input pin (rendered)"), makeIo_(std::move(makeIo))
{
}

HRESULT AudioRenderer::CheckMediaType(const AM_MEDIA_TYPE& type) { return PlayableMode(type) ? S_OK : S_FALSE; }

HRESULT AudioRenderer::OpenOutput()
{
    const auto mode = PlayableMode(Input().ConnectionType().Get());
    if (!mode)
        return VFW_E_NOT_CONNECTED;
    auto alsa = std::make_unique<AlsaAudioOutput>(makeIo_());
    if (SUCCEEDED(alsa->Open(kPlaybackDevice, *mode))) {
        output_ = std::move(alsa);
        silent_ = false;
        return S_OK;
    }
    if (!VirtualDevicesOn())
        return VFW_E_NO_AUDIO_HARDWARE;
    output_ = std::make_unique<PacedSilentOutput>(*mode);
    silent_ = true;
    return S_OK;
}

HRESULT AudioRenderer::Pause()
{
    {
        std::lock_guard control(ControlLock());
        if (State() == State_Stopped && Input().IsConnected())
            if (HRESULT hr = OpenOutput(); FAILED(hr))
                return hr;
    }
    return RendererFilter::Pause();
}

HRESULT AudioRenderer::Stop()
{
    const HRESULT hr = RendererFilter::Stop();
    std::lock_guard control(ControlLock());
    output_.reset();
    return hr;
}

HRESULT AudioRenderer::DoRenderSample(IMediaSample* sample)
{
    if (!output_)
        return VFW_E_WRONG_STATE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    if (length <= 0)
        return S_OK;
    return output_->Write({data, static_cast<std::size_t>(length)});
}

} // namespace dshow

namespace dshow {

HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** ppv)
{
    ComPtr<AudioRenderer> renderer(new AudioRenderer(clsid));
    return renderer->QueryInterface(riid, ppv);
}

} // namespace dshow
