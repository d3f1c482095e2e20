// The "Virtual Test Camera": a live source with a "Capture" and a "Preview" pin that
// deliver the test pattern in real time on their own threads, in any of the formats of
// VirtualCameraModes.h. Its processing amplifier (brightness, contrast, saturation, hue,
// gamma, and gain with an automatic mode) changes the picture; it can be unplugged and
// plugged back (IVirtualDevicePlug).
#pragma once

#include "dshow/core/LiveSource.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/devices/virtual/VirtualCameraPin.h"
#include "dshow/devices/virtual/VirtualDevicePlug.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dshow {

class VirtualCamera : public LiveSource,
                      public IAMVideoProcAmp,
                      public ISpecifyPropertyPages,
                      public IVirtualDevicePlug {
public:
    VirtualCamera();
    // Streaming reads the camera's adjustments, so it ends before they go.
    ~VirtualCamera() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return LiveSource::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return LiveSource::AddRef(); }
    ULONG Release() override { return LiveSource::Release(); }

    // IAMVideoProcAmp: brightness -100..100, contrast and saturation 0..200 %, hue -180..180
    // degrees, gamma 1..500 (100 is none), gain 0..100 % (automatic at first: no gain).
    HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) override;
    HRESULT Set(LONG property, LONG value, LONG flags) override;
    HRESULT Get(LONG property, LONG* value, LONG* flags) override;
    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override;
    // IVirtualDevicePlug
    HRESULT Unplug() override;
    HRESULT Replug() override;

    VirtualCameraPin& CapturePin() const { return *capture_; }
    VirtualCameraPin& PreviewPin() const { return *preview_; }

    // The adjustments and a number that changes whenever they do; the streaming threads
    // compare the number (cheaply) before taking the adjustments.
    std::uint64_t AdjustmentsGeneration() const { return generation_.load(std::memory_order_acquire); }
    PictureAdjustments Adjustments() const;

protected:
    explicit VirtualCamera(const CLSID& clsid);
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;

private:
    VirtualCameraPin* capture_;
    VirtualCameraPin* preview_;
    mutable std::mutex adjustmentsLock_;
    PictureAdjustments adjustments_;
    std::atomic<std::uint64_t> generation_{1};
    std::mutex plugLock_;
    bool unplugged_ = false;
};

} // namespace dshow
