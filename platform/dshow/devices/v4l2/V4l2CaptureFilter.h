// The capture filter of a V4L2 camera: a live source with one "Capture" pin, the camera's
// picture and camera controls (IAMVideoProcAmp, IAMCameraControl) and the property pages
// for them (ISpecifyPropertyPages). The device is opened when the filter is made, so its
// formats are known before the pin connects.
#pragma once

#include "dshow/core/LiveSource.h"
#include "dshow/devices/v4l2/CameraSettingsInterface.h"
#include "dshow/devices/v4l2/V4l2CapturePin.h"

#include <memory>

namespace dshow {

class V4l2CaptureFilter final : public LiveSource, public ISpecifyPropertyPages {
public:
    // Opens the node at `path`; the clock is the camera's (tests run the device's time).
    static HRESULT Create(std::shared_ptr<V4l2Io> io, const std::string& path, ComPtr<V4l2CaptureFilter>* filter,
                          V4l2Camera::Clock clock = {});
    ~V4l2CaptureFilter() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return LiveSource::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return LiveSource::AddRef(); }
    ULONG Release() override { return LiveSource::Release(); }

    HRESULT GetPages(CAUUID* pages) override;

    V4l2Camera& Camera() { return camera_; }
    V4l2CapturePin& CapturePin() const { return *pin_; }

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;

private:
    V4l2CaptureFilter(std::shared_ptr<V4l2Io> io, V4l2Camera::Clock clock);

    std::shared_ptr<V4l2Io> io_;
    V4l2Camera camera_;
    V4l2CapturePin* pin_ = nullptr;
    CameraSettingsInterface<IAMVideoProcAmp> procAmp_;
    CameraSettingsInterface<IAMCameraControl> cameraControl_;
};

} // namespace dshow
