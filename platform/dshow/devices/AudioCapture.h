// An audio capture filter: a live source with one capture pin delivering PCM from an
// AudioSampleSource in the standard modes (8 to 48 kHz, 8 or 16 bit, mono or stereo),
// chosen through IAMStreamConfig or its Stream Format page. Samples are stamped with the
// time their first sound was captured, on the graph's clock.
#pragma once

#include "dshow/core/LiveSource.h"
#include "dshow/core/PcmMediaTypes.h"
#include "dshow/core/StreamControl.h"
#include "dshow/devices/AudioCaptureSource.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace dshow {

inline constexpr CLSID CLSID_AudioCaptureFilter = MakeGuid("6E0B27C4-3A5D-4B8E-8F21-90C4D1E7A3B5");

class AudioCapturePin final : public StreamControlledPin<LiveSourcePin>,
                              public IAMStreamConfig,
                              public ISpecifyPropertyPages {
public:
    AudioCapturePin(BaseFilter& filter, std::unique_ptr<AudioSampleSource> source);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return LiveSourcePin::AddRef(); }
    ULONG Release() override { return LiveSourcePin::Release(); }

    // IAMStreamConfig over the standard PCM modes, with AUDIO_STREAM_CONFIG_CAPS.
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;
    // The Stream Format page.
    HRESULT GetPages(CAUUID* pages) override;

    HRESULT Active() override;
    void Inactive() override;
    void RunningChanged(bool running) override;

    PcmMode CurrentMode() const;

protected:
    std::vector<MediaType> OfferedTypes() override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override;
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override;
    void StopWaiting() override;

private:
    std::unique_ptr<AudioSampleSource> source_;
    mutable std::mutex modeLock_;
    PcmMode mode_;
    std::vector<std::uint8_t> captured_; // sized once per start
    std::atomic<bool> restart_{false};
};

class AudioCaptureFilter final : public LiveSource {
public:
    explicit AudioCaptureFilter(std::unique_ptr<AudioSampleSource> source);
    AudioCapturePin& Capture() const { return *pin_; }

private:
    AudioCapturePin* pin_;
};

} // namespace dshow
