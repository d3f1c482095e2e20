// The capture control on the emulated USB camera, which this test program plugs in once:
// the camera chosen by its name, previewing in one of its sizes, every grabbed bitmap
// checked against the camera's picture of that frame.
#pragma once

#include "uvc/CameraPictureCheck.h"
#include "uvc/EmulatedCamera.h"
#include "uvc/camera/UvcLayout.h"
#include "vcap/CaptureControlFixture.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace uvctest {

// The camera of this test program; null when it cannot be plugged in here.
EmulatedCamera* TheCamera();

struct GrabbedFrame {
    int width = 0;
    int height = 0;
    CheckedPicture picture;
    int framesPassedBefore = 0;  // OnFrameRendered count when it was grabbed
};

class OnTheEmulatedCamera : public vcaptest::CaptureControlTest {
protected:
    void SetUp() override;

    // A control with the camera chosen by name, previewing (no audio, no capture file).
    void ChooseCamera(bool wantCapture = false);
    // The index of the control's mode for a size of the camera; -1 when it lists none.
    int ModeIndex(const uvccamera::FrameSize& size);
    // Grabs until `count` more bitmaps came (a request after each), within the guard time.
    bool GrabFrames(std::size_t count);
    // The camera filter's dropped-frame counter.
    long DroppedByCamera() const;

    std::vector<GrabbedFrame> grabs;
    int framesPassed = 0;
    int devicesLost = 0;
    EmulatedCamera* camera = nullptr;

private:
    CameraPictureCheck check_;
    devicetest::ScopedEnvironment noVirtualDevices_{"VIRTUAL_CAPTURE_DEVICES", ""};
};

} // namespace uvctest
