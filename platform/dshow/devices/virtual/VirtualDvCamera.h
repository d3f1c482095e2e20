// The "Virtual DV Camera": a camcorder on a DV link, delivering PAL DV frames (720×576,
// 25 frames per second, 48 kHz stereo audio locked to the video) as one interleaved
// stream (MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo) in real time. Its one
// format is reported through IAMStreamConfig, which is how a client tells a DV source.
#pragma once

#include "dshow/core/LiveSource.h"
#include "dshow/core/StreamControl.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/virtual/audio/ToneGenerator.h"
#include "dshow/media/codecs/DvEncoder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dshow {

inline constexpr CLSID CLSID_VirtualDvCamera = MakeGuid("5E2D9A70-1C84-4B3F-A6E1-7F0B92C4D835");
inline constexpr char16_t kVirtualDvCameraName[] = u"Virtual DV Camera";

class VirtualDvCameraPin final : public StreamControlledPin<LiveSourcePin>, public IAMStreamConfig {
public:
    explicit VirtualDvCameraPin(BaseFilter& filter);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return LiveSourcePin::AddRef(); }
    ULONG Release() override { return LiveSourcePin::Release(); }

    // IAMStreamConfig: one capability, the PAL DV stream; SetFormat accepts only that.
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

    HRESULT Active() override;
    void Inactive() override;
    void RunningChanged(bool running) override;

protected:
    std::vector<MediaType> OfferedTypes() override;
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override;
    void StopWaiting() override;

private:
    void DrawPicture();

    std::unique_ptr<DvEncoder> encoder_;
    ToneGenerator tone_;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> audio_;
    std::vector<std::uint8_t> dvFrame_;
    unsigned frame_ = 0;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopWaiting_ = false;
    bool restart_ = true;
    std::chrono::steady_clock::time_point due_;
};

class VirtualDvCamera final : public LiveSource {
public:
    VirtualDvCamera();
};

// Lists the camera in the video input category when virtual devices ask for "dvcamera".
class VirtualDvCameraProvider final : public DeviceProvider {
public:
    std::vector<DeviceDescription> ListDevices() override;
};

} // namespace dshow
