// A USB camera pulled out while the control previews or captures, and put back: the control
// reports the loss once and the return once (its device-lost event), keeps what it captured
// up to the loss in a file that plays, stops without waiting for the camera and does not
// spin while it is gone, and finds the camera again by its name, under another node,
// previewing again.
#include "uvc/UvcControlFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "support/Patience.h"

#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace uvctest {
namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Unplugged : public OnTheEmulatedCamera {
protected:
    // While the camera is gone the process mostly waits: a thread that spun would take
    // the CPU (the guest has one) for the whole time.
    void ExpectNoSpinWhileGone()
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = ProcessCpuSeconds();
        RunFor(3000);
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "while gone: " << cpu << " s of CPU in " << wall << " s\n";
        EXPECT_LT(cpu, wall / 2);
    }

    // Holds the camera's node open from before the unplug, as another program might, so
    // that the camera comes back under another node.
    void HoldNode()
    {
        oldNode_ = camera->Node();
        held_ = ::open(oldNode_.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(held_, 0) << oldNode_;
    }
    void TearDown() override
    {
        if (held_ >= 0)
            ::close(held_);
        OnTheEmulatedCamera::TearDown();
    }

    // Puts the camera back and waits for the control to find it and preview again.
    void ReplugUnderAnotherNode()
    {
        ASSERT_TRUE(camera->Replug());
        EXPECT_NE(camera->Node(), oldNode_);
        ASSERT_TRUE(Pump([&] { return devicesLost >= 2 && cap->Previewing; }, 60000))
            << "lost " << devicesLost << " times, previewing " << cap->Previewing;
        grabs.clear();
        ASSERT_TRUE(GrabFrames(3)) << "frames come again";
        EXPECT_TRUE(grabs.back().picture.frame);
        EXPECT_EQ(devicesLost, 2) << "once for the loss, once for the return";
    }

private:
    std::string oldNode_;
    int held_ = -1;
};

TEST_F(Unplugged, DuringPreviewTheCameraIsLostOnceAndFoundAgainByName)
{
    ExpectErrorBoxes(8); // a restart while the camera is gone may say it cannot run
    ChooseCamera();
    ASSERT_TRUE(cap->Previewing);
    ASSERT_TRUE(GrabFrames(2));
    HoldNode();

    ASSERT_TRUE(camera->Unplug());
    ASSERT_TRUE(Pump([&] { return devicesLost >= 1; }, 30000));
    ExpectNoSpinWhileGone();
    EXPECT_EQ(devicesLost, 1);

    ReplugUnderAnotherNode();
    for (const std::string& box : ErrorBoxes())
        std::cout << "box: " << box << "\n";
}

TEST_F(Unplugged, DuringCaptureTheFileUpToTheLossPlaysAndStopReturnsAtOnce)
{
    ExpectErrorBoxes(8);
    dshow::test::ScratchFile file("uvc-unplugged.avi");
    ChooseCamera(file.Path());
    const int mode = ModeIndex(uvccamera::FrameSizes()[2]); // YUYV 640x480: the machine keeps up
    ASSERT_GE(mode, 0);
    ASSERT_TRUE(cap->SetVCapMode(mode));
    ASSERT_TRUE(cap->StartCapture(false));
    ASSERT_TRUE(Pump([&] { return cap->FramesCaptured >= 15; }, 60000));
    HoldNode();

    camera->Send("unplug-after 10");
    ASSERT_TRUE(camera->WaitUntilUnplugged());
    ASSERT_TRUE(Pump([&] { return devicesLost >= 1 && !cap->Capturing; }, 30000));
    const long captured = cap->FramesCaptured;
    EXPECT_GE(dshow::test::CountFrames(file.Path(), "v:0"), captured);
    EXPECT_EQ(dshow::test::DecodeErrors(file.Path()), "");

    ExpectNoSpinWhileGone();
    // The camera stays away until it is put back below: a Stop that waited for it would
    // never return, which the hang guard tells from a slow one.
    const auto stopping = std::chrono::steady_clock::now();
    cap->StopPreview();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, testsupport::kHangGuard) << "Stop waits for the camera";
    EXPECT_FALSE(cap->Previewing);
    ASSERT_TRUE(cap->StartPreview());

    ReplugUnderAnotherNode();
    for (const std::string& box : ErrorBoxes())
        std::cout << "box: " << box << "\n";
}

} // namespace
} // namespace uvctest
