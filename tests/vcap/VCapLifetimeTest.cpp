// Destroying the control while it previews and grabs at full rate: frames are in flight
// on the streaming thread and its messages are queued for a window that goes away. Run
// under AddressSanitizer and ThreadSanitizer with more cycles (VCAP_LIFETIME_CYCLES).
#include "vcap/CaptureControlFixture.h"

#include <cstdlib>

namespace vcaptest {
namespace {

int Cycles()
{
    const char* setting = std::getenv("VCAP_LIFETIME_CYCLES");
    return setting ? std::atoi(setting) : 10;
}

TEST_F(CaptureControlTest, DestroyingTheControlWhileFramesAreInFlight)
{
    for (int cycle = 0; cycle < Cycles(); ++cycle) {
        auto* control = NewControl();
        control->WantAudio = false;
        control->WantCapture = false;
        int grabbed = 0;
        // A request on every frame keeps the callback copying all the time.
        control->OnFrameRendered = [control](TObject*) { control->CaptureFrame(); };
        control->OnBitmapGrabbed = [&grabbed](TCapturedBitmap*) { ++grabbed; };
        ASSERT_TRUE(control->Init());
        control->ChooseDevices(kCamera, "", false);
        ASSERT_TRUE(control->Previewing) << "cycle " << cycle;
        ASSERT_TRUE(control->CaptureFrame());
        ASSERT_TRUE(Pump([&] { return grabbed >= 2; })) << "cycle " << cycle;
        // Frames keep coming while the control goes; what it posted must find nothing.
        control->OnFrameRendered = [](TObject*) {};
        control->OnBitmapGrabbed = nullptr;
        control->CaptureFrame();
        delete control;
        DeliverQueuedMessages();
    }
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(CaptureControlTest, ARebuildWhileGrabbingKeepsDelivering)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    int grabbed = 0;
    cap->OnFrameRendered = [this](TObject*) { cap->CaptureFrame(); };
    cap->OnBitmapGrabbed = [&grabbed](TCapturedBitmap*) { ++grabbed; };
    ASSERT_TRUE(cap->Init());
    for (int rebuild = 0; rebuild < 5; ++rebuild) {
        cap->ChooseDevices(kCamera, "", true);
        cap->CaptureFrame();
        const int before = grabbed;
        ASSERT_TRUE(Pump([&] { return grabbed >= before + 3; })) << "rebuild " << rebuild;
    }
}

} // namespace
} // namespace vcaptest
