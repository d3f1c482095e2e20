/*
 * Plays each incoming PCM sample by writing it straight to an ALSA device, so a write that waits
 * holds up its caller. Starting opens the device for the connected format and stopping closes it.
 * One wake signal, raised on unlock and taken back at the next start, ends a waiting write.
 */
#include "dshow/filters/AudioRenderer.h"

#include "dshow/core/Errors.h"
#include "dshow/core/PcmMediaTypes.h"

#include <optional>

namespace dshow {
namespace {

constexpr char kPlaybackDevice[] = "default";

} // namespace

AudioRenderer::AudioRenderer(const CLSID& clsid, IoFactory makeIo)
    : RendererFilter(clsid, u"Audio Input pin (rendered)"), makeIo_(std::move(makeIo))
{
}

HRESULT AudioRenderer::CheckMediaType(const AM_MEDIA_TYPE& type) { return StandardPcmModeOf(type) ? S_OK : S_FALSE; }

HRESULT AudioRenderer::OpenOutput()
{
    const auto mode = StandardPcmModeOf(Input().ConnectionType().Get());
    if (!mode)
        return VFW_E_NOT_CONNECTED;
    auto playback = std::make_unique<AlsaPlayback>(makeIo_());
    if (FAILED(playback->Open(kPlaybackDevice, *mode)))
        return VFW_E_NO_AUDIO_HARDWARE;
    // Kept only once the device has opened, so a failed start leaves no half-open output behind.
    output_ = std::move(playback);
    return S_OK;
}

HRESULT AudioRenderer::OnStart()
{
    stop_.Take(); // what woke the last run's writes
    return Input().IsConnected() ? OpenOutput() : S_OK;
}

void AudioRenderer::OnUnlock() { stop_.Raise(); }

void AudioRenderer::OnStop()
{
    // The base class stops first because DoRenderSample uses output_ directly and needs it until
    // rendering has ended.
    RendererFilter::OnStop();
    output_.reset();
}

HRESULT AudioRenderer::DoRenderSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    if (length <= 0)
        return S_OK;
    return output_->Write({data, static_cast<std::size_t>(length)}, stop_.Fd());
}

} // namespace dshow

namespace dshow {

HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** ppv)
{
    ComPtr<AudioRenderer> renderer(new AudioRenderer(clsid));
    return renderer->QueryInterface(riid, ppv);
}

} // namespace dshow
