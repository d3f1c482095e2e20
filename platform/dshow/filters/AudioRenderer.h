// The default audio renderer (CLSID_DSoundRender, CLSID_AudioRender): PCM played on the
// sound card through ALSA's "default" device. Without a sound card, and with virtual
// devices on, it plays into a silent output paced in real time, so that graphs behave
// as on a machine with sound.
#pragma once

#include "dshow/core/RendererFilter.h"
#include "dshow/filters/AudioRendererOutput.h"

#include <functional>
#include <memory>

namespace dshow {

class AudioRenderer final : public RendererFilter {
public:
    using IoFactory = std::function<std::unique_ptr<AlsaIo>()>;
    explicit AudioRenderer(const CLSID& clsid = CLSID_DSoundRender, IoFactory makeIo = MakeSystemAlsaIo);

    // Whether the output in use is the silent stand-in (valid while not stopped).
    bool PlaysSilently() const { return silent_; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // Opens the output: VFW_E_NO_AUDIO_HARDWARE when there is neither a sound card nor
    // the silent stand-in.
    HRESULT OnStart() override;
    // Ends a write that waits for the device.
    void OnUnlock() override;
    void OnStop() override;

private:
    HRESULT OpenOutput();

    IoFactory makeIo_;
    std::unique_ptr<AudioOutput> output_; // there while the filter runs connected
    WakeSignal stop_;
    bool silent_ = false;
};

} // namespace dshow

namespace dshow {

// A new audio renderer answering GetClassID with `clsid`, queried for riid.
HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** ppv);

} // namespace dshow
