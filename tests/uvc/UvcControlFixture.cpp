/*
 * Plugs the camera in once for the whole program, then for each test builds a capture control on
 * it and gathers checked bitmaps. SetUp must come first, then ChooseCamera, whose handlers fill
 * the counters and the grab list. The grab functions ask for bitmaps while Pump waits, so they
 * rely on those handlers being in place.
 */
#include "uvc/UvcControlFixture.h"

#include "dshow/Registration.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "vcap/DeviceCatalogue.h"

#include <cstring>
#include <iostream>
#include <optional>

namespace uvctest {

EmulatedCamera* TheCamera()
{
    // Both statics are set up on the first call, the reason before the camera because Plug writes
    // into it. A failed attempt is kept too: later calls print the same reason and return null
    // without trying again.
    static std::string whyNot;
    static std::unique_ptr<EmulatedCamera> camera = EmulatedCamera::Plug(whyNot);
    if (!camera)
        std::cout << "no emulated camera: " << whyNot << "\n";
    return camera.get();
}

std::vector<std::shared_ptr<dshow::DeviceProvider>> MachineProviders(const GUID& category)
{
    // The fixture's member initialisers call this before SetUp runs, so registration has to happen
    // here, and it is repeated for each category of each test.
    dshow::RegisterClasses();
    return dshow::DeviceProvidersOf(category);
}

void OnTheEmulatedCamera::SetUp()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CaptureControlTest::SetUp();
    camera = TheCamera();
    if (!camera)
        GTEST_SKIP() << "the emulated USB camera needs the test VM";
}

void OnTheEmulatedCamera::ChooseCamera(const std::string& captureFile)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = !captureFile.empty();
    cap->CaptureFileName = captureFile;
    cap->BitmapPixelFormat = pf24bit;
    cap->OnFrameRendered = [this](TObject*) { ++framesPassed; };
    cap->OnDeviceLost = [this](TObject*) { ++devicesLost; };
    cap->OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) {
        GrabbedFrame grab{bitmap->Width, bitmap->Height, {}, framesPassed};
        const int stride = DibRowBytes(grab.width, 24);
        std::vector<std::uint8_t> dib(static_cast<std::size_t>(stride) * grab.height);
        for (int y = 0; y < grab.height; ++y)
            std::memcpy(&dib[static_cast<std::size_t>(grab.height - 1 - y) * stride], bitmap->ScanLine[y],
                        static_cast<std::size_t>(grab.width) * 3);
        grab.picture = check_.Check(dib.data(), grab.width, grab.height);
        grabs.push_back(grab);
    };
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(EmulatedCamera::kName, "", false);
    ASSERT_TRUE(cap->VCapFilter) << "the catalogue has no \"" << EmulatedCamera::kName << "\"";
}

int OnTheEmulatedCamera::ModeIndex(const uvccamera::FrameSize& size)
{
    const GUID subtype = size.encoding == uvccamera::Encoding::Mjpeg ? MEDIASUBTYPE_MJPG : MEDIASUBTYPE_YUY2;
    for (int i = 0; i < cap->GetVCapModeCount(); ++i) {
        const TVCapMode mode = cap->GetVCapModes(i);
        if (mode.MediaSubType == subtype && mode.Width == size.width && mode.Height == size.height)
            return i;
    }
    return -1;
}

bool OnTheEmulatedCamera::GrabFrames(std::size_t count)
{
    const std::size_t wanted = grabs.size() + count;
    return GrabUntil([&] { return grabs.size() >= wanted; });
}

bool OnTheEmulatedCamera::GrabUntil(const std::function<bool()>& enough)
{
    // One request at a time: a grab's bitmap is read when its message is handled, so two
    // requests in flight can both show the later frame. A request that a graph torn down
    // took with it is made again once frames pass without its bitmap.
    std::optional<std::pair<std::size_t, int>> asked; // grabs and frames passed when asked
    return Pump(
        [&] {
            // The condition is asked only once a grab exists, so callers may use grabs.back() in
            // it.
            if (!grabs.empty() && enough())
                return true;
            const bool answered = asked && grabs.size() > asked->first;
            // Asked at 10 frames passed with no new bitmap, a request counts as lost at 13. A
            // refused CaptureFrame leaves the old record, so the next poll tries again.
            const bool lost = asked && framesPassed >= asked->second + 3;
            if ((!asked || answered || lost) && cap->CaptureFrame())
                asked = {grabs.size(), framesPassed};
            return false;
        },
        60000);
}

long OnTheEmulatedCamera::DroppedByCamera() const
{
    ComPtr<IAMDroppedFrames> counters = devicetest::PinInterface<IAMDroppedFrames>(cap->VCapFilter.Get(), u"Capture");
    // Stays -1 unless the counter answers S_OK, which keeps a failed reading apart from zero
    // drops.
    LONG dropped = -1;
    if (!counters || counters->GetNumDropped(&dropped) != S_OK)
        return -1;
    return dropped;
}

} // namespace uvctest
