// The default audio renderer (CLSID_DSoundRender, CLSID_AudioRender): PCM played on the
// sound card through ALSA's "default" device. Without a sound card it cannot run and says
// so (VFW_E_NO_AUDIO_HARDWARE); whoever wants another output gives it another ALSA seam.
#pragma once

#include "dshow/core/RendererFilter.h"
#include "dshow/media/alsa/AlsaCapture.h"
#include "dshow/media/WakeSignal.h"

#include <functional>
#include <memory>

namespace dshow {

class AudioRenderer final : public RendererFilter {
public:
    using IoFactory = std::function<std::unique_ptr<AlsaIo>()>;
    explicit AudioRenderer(const CLSID& clsid = CLSID_DSoundRender, IoFactory makeIo = MakeSystemAlsaIo);

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // Opens the output: VFW_E_NO_AUDIO_HARDWARE when there is no sound card to play on.
    HRESULT OnStart() override;
    // Ends a write that waits for the device.
    void OnUnlock() override;
    void OnStop() override;

private:
    HRESULT OpenOutput();

    IoFactory makeIo_;
    std::unique_ptr<AlsaPlayback> output_; // there while the filter runs connected
    WakeSignal stop_;
};

} // namespace dshow

namespace dshow {

// A new audio renderer answering GetClassID with `clsid`, queried for riid.
HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** ppv);

} // namespace dshow
