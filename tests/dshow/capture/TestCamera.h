// A camera for capture tests: a live source with a capture pin producing 640×480 YUY2
// at 30 frames per second in real time, a moving picture so that compressors have
// something to compress. Like a sensor, it skips (and counts as dropped) the frames whose
// time passed while its streaming thread was held up, instead of making them up late, and
// those due when it stops: its counters cover every frame due while it ran.
#pragma once

#include "dshow/core/LiveSource.h"
#include "dshow/core/StreamControl.h"
#include "dshow/devices/virtual/FramePacer.h"

namespace capturetest {

inline constexpr CLSID CLSID_TestCamera = MakeGuid("7B3F0C21-5D1E-4C7A-8E55-1A2B3C4D5E6F");
inline constexpr LONG kCameraWidth = 640;
inline constexpr LONG kCameraHeight = 480;
inline constexpr REFERENCE_TIME kCameraFrameInterval = 333333;

class TestCameraPin final : public dshow::StreamControlledPin<dshow::LiveSourcePin> {
public:
    explicit TestCameraPin(dshow::BaseFilter& filter);
    void RunningChanged(bool running) override;
    void Inactive() override;

protected:
    std::vector<dshow::MediaType> OfferedTypes() override;
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override;
    void StopWaiting() override;

private:
    dshow::FramePacer pacer_;
};

class TestCamera final : public dshow::LiveSource {
public:
    TestCamera();
};

} // namespace capturetest
