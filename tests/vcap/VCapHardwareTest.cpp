// The capture control on a real driver: the kernel's vivid webcam inside the test VM.
// It previews and grabs, reports the camera lost when the driver is unbound, and
// previews again when it is bound. Skips where no vivid device exists.
#include "vcap/CaptureControlFixture.h"

#include "dshow/devices/v4l2/V4l2CameraProvider.h"
#include "dshow/v4l2/VividDriver.h"

#include <cstdlib>

namespace vcaptest {
namespace {

class CaptureControlOnVivid : public CaptureControlTest {
protected:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        CaptureControlTest::SetUp();
    }

    devicetest::ScopedEnvironment noVirtualDevices{"VIRTUAL_CAPTURE_DEVICES", ""};
    // The machine's cameras, in place of the virtual ones the fixture lists.
    devicetest::ScopedDeviceProviders kernelCameras{CLSID_VideoInputDeviceCategory,
                                                    {std::make_shared<dshow::V4l2CameraProvider>()}};
};

TEST_F(CaptureControlOnVivid, PreviewsGrabsAndComesBackAfterTheCameraWasGone)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    int grabbed = 0, lost = 0, width = 0;
    cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        ++grabbed;
        width = bitmap->Width;
    };
    cap->OnDeviceLost = [&](TObject*) { ++lost; };
    if (!cap->Init())
        GTEST_SKIP() << "no camera; run this binary inside the test VM";
    std::string vivid;
    for (const auto& device : VideoDevices)
        if (device->FriendlyName.rfind("vivid", 0) == 0 && vivid.empty())
            vivid = device->DisplayName;
    if (vivid.empty())
        GTEST_SKIP() << "no vivid device; run this binary inside the test VM";

    // The control restarts the preview once for each graph event that changed its state:
    // the restart after the loss may find the camera gone and say it cannot run.
    ExpectErrorBoxes(2);
    cap->ChooseDevices(vivid, "", false);
    ASSERT_TRUE(cap->Previewing);
    const auto grabSome = [&](int count) {
        const int before = grabbed;
        return Pump([&] {
            if (grabbed < before + count)
                cap->CaptureFrame();
            return grabbed >= before + count;
        });
    };
    ASSERT_TRUE(grabSome(3));
    EXPECT_EQ(width, 640) << "vivid's picture";

    ASSERT_TRUE(dshow::testing::UnbindVivid()) << "cannot unbind (not root?)";
    EXPECT_TRUE(Pump([&] { return lost >= 1; }));
    ASSERT_TRUE(dshow::testing::BindVivid());
    EXPECT_TRUE(Pump([&] { return lost >= 2; }));
    EXPECT_TRUE(cap->Previewing);
    EXPECT_TRUE(grabSome(3)) << "frames come again after the camera is back";
    for (const std::string& box : ErrorBoxes()) {
        EXPECT_EQ(box.rfind("Error ", 0), 0u) << box;
        EXPECT_NE(box.find(": Cannot run preview graph!"), std::string::npos) << box;
    }
}

} // namespace
} // namespace vcaptest
