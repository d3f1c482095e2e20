// The capture control on a real driver: the kernel's vivid webcam inside the test VM.
// It previews and grabs, reports the camera lost when the driver is unbound, and
// previews again when it is bound. Skips where no vivid device exists.
#include "vcap/CaptureControlFixture.h"

#include <cstdlib>
#include <iostream>
#include <fstream>

namespace vcaptest {
namespace {

bool WriteDriverFile(const char* file, const char* text)
{
    std::ofstream out(std::string("/sys/bus/platform/drivers/vivid/") + file);
    out << text << std::flush;
    return bool(out);
}

class CaptureControlOnVivid : public CaptureControlTest {
protected:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        CaptureControlTest::SetUp();
    }

    devicetest::ScopedEnvironment noVirtualDevices{"VIRTUAL_CAPTURE_DEVICES", ""};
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

    ExpectErrorBoxes(8); // a restart while the camera is gone may say it cannot run
    cap->ChooseDevices(vivid, "", false);
    ASSERT_TRUE(cap->Previewing);
    const auto grabSome = [&](int count) {
        const int before = grabbed;
        return Pump(
            [&] {
                if (grabbed < before + count)
                    cap->CaptureFrame();
                return grabbed >= before + count;
            },
            30000);
    };
    ASSERT_TRUE(grabSome(3));
    EXPECT_GT(width, 0);

    ASSERT_TRUE(WriteDriverFile("unbind", "vivid.0")) << "cannot unbind (not root?)";
    EXPECT_TRUE(Pump([&] { return lost >= 1; }, 20000));
    ASSERT_TRUE(WriteDriverFile("bind", "vivid.0"));
    EXPECT_TRUE(Pump([&] { return lost >= 2; }, 30000));
    EXPECT_TRUE(cap->Previewing);
    EXPECT_TRUE(grabSome(3)) << "frames come again after the camera is back";
    for (const std::string& box : ErrorBoxes())
        std::cout << "box: " << box << "\n";
}

} // namespace
} // namespace vcaptest
