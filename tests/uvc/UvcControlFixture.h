// The capture control on the emulated USB camera, which this test program plugs in once:
// the camera chosen by its name, previewing in one of its sizes, every grabbed bitmap
// checked against the camera's picture of that frame.
#pragma once

#include "dshow/devices/DeviceProvider.h"

#include <memory>
#include "dshow/devices/TestDeviceProviders.h"
#include "uvc/CameraPictureCheck.h"
#include "uvc/EmulatedCamera.h"
#include "uvc/camera/UvcLayout.h"
#include "vcap/CaptureControlFixture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace uvctest {

// The camera of this test program; null when it cannot be plugged in here.
EmulatedCamera* TheCamera();
// The device providers the product registers for a category: the machine's devices.
std::vector<std::shared_ptr<dshow::DeviceProvider>> MachineProviders(const GUID& category);

struct GrabbedFrame {
    int width = 0;
    int height = 0;
    CheckedPicture picture;
    int framesPassedBefore = 0;  // OnFrameRendered count when it was grabbed
};

class OnTheEmulatedCamera : public vcaptest::CaptureControlTest {
protected:
    void SetUp() override;

    // A control with the camera chosen by name, previewing; no audio, and capturing into
    // the file when one is given.
    void ChooseCamera(const std::string& captureFile = "");
    // The index of the control's mode for a size of the camera; -1 when it lists none.
    int ModeIndex(const uvccamera::FrameSize& size);
    // Grabs until `count` more bitmaps came, within the guard time.
    bool GrabFrames(std::size_t count);
    // Grabs, one request at a time, until `enough` holds, within the guard time.
    bool GrabUntil(const std::function<bool()>& enough);
    // The camera filter's dropped-frame counter.
    long DroppedByCamera() const;

    std::vector<GrabbedFrame> grabs;
    int framesPassed = 0;
    int devicesLost = 0;
    EmulatedCamera* camera = nullptr;

private:
    CameraPictureCheck check_;
    // The machine's own devices, over the virtual ones the base fixture lists.
    devicetest::ScopedDeviceProviders machineCameras_{CLSID_VideoInputDeviceCategory,
                                                      MachineProviders(CLSID_VideoInputDeviceCategory)};
    devicetest::ScopedDeviceProviders machineSound_{CLSID_AudioInputDeviceCategory,
                                                    MachineProviders(CLSID_AudioInputDeviceCategory)};
};

} // namespace uvctest
