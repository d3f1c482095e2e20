// Frame grabbing through the control: the one-shot request, the bitmap OnBitmapGrabbed
// hands over (checked pixel for pixel against the virtual camera's picture), the frame
// count, and the messages that must not be believed.
#include "vcap/CaptureControlFixture.h"

#include "support/FrameCounterReader.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/filters/VideoRenderer.h"

#include <cstring>
#include <optional>

namespace vcaptest {
namespace {

class CaptureControlGrab : public CaptureControlTest {
protected:
    // The test camera previewing in the given format, every grabbed bitmap recorded.
    void PreviewInFormat(const GUID& subtype, int width, int height, TPixelFormat grabbed = pf24bit)
    {
        cap = NewControl();
        cap->WantAudio = false;
        cap->WantCapture = false;
        cap->BitmapPixelFormat = grabbed;
        cap->OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) { Record(bitmap); };
        cap->OnFrameRendered = [this](TObject* sender) {
            EXPECT_EQ(sender, cap);
            ++framesRendered;
        };
        ASSERT_TRUE(cap->Init());
        cap->ChooseDevices(kCamera, "", false);
        cap->TearDownGraph();
        std::optional<dshow::MediaType> format =
            devicetest::FindStreamCaps(cap->VStreamConfig.Get(), subtype, width, height);
        ASSERT_TRUE(format);
        ASSERT_EQ(cap->VStreamConfig->SetFormat(&format->Get()), S_OK);
        ASSERT_TRUE(cap->StartPreview());
    }

    void Record(TCapturedBitmap* bitmap)
    {
        Grab grab{bitmap->Width, bitmap->Height, bitmap->PixelFormat, {}};
        if (grab.format == pf24bit) {
            // Bottom-up rows, as the camera's picture is made.
            const int stride = DibRowBytes(grab.width, 24);
            grab.dib.resize(static_cast<std::size_t>(stride) * grab.height);
            for (int y = 0; y < grab.height; ++y)
                std::memcpy(&grab.dib[static_cast<std::size_t>(grab.height - 1 - y) * stride], bitmap->ScanLine[y],
                            static_cast<std::size_t>(grab.width) * 3);
        }
        grabs.push_back(std::move(grab));
    }

    // Holds the camera's frames back while requests are made.
    ComPtr<IMediaControl> Control() const { return cap->Graph.As<IMediaControl>(); }

    struct Grab {
        int width;
        int height;
        TPixelFormat format;
        std::vector<std::uint8_t> dib;
    };
    std::vector<Grab> grabs;
    int framesRendered = 0;
};

TEST_F(CaptureControlGrab, AnRgb24FrameArrivesAsTheCamerasPicture)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_TRUE(cap->CaptureFrame());
    ASSERT_TRUE(Pump([&] { return !grabs.empty(); }));
    const Grab& grab = grabs.front();
    EXPECT_EQ(grab.width, 320);
    EXPECT_EQ(grab.height, 240);
    ASSERT_EQ(grab.format, pf24bit);
    const std::optional<std::uint32_t> frame = testsupport::ReadFrameCounterDib(grab.dib.data(), 320, 240, 24);
    ASSERT_TRUE(frame);
    dshow::TestPattern pattern(320, 240);
    std::vector<std::uint8_t> expected(grab.dib.size());
    pattern.RenderRgb24(*frame, expected.data());
    EXPECT_TRUE(grab.dib == expected) << "frame " << *frame << " differs from the camera's picture";
}

TEST_F(CaptureControlGrab, AYuy2CameraIsGrabbedInTwentyFourBitsAtItsSize)
{
    PreviewInFormat(MEDIASUBTYPE_YUY2, 640, 480);
    ASSERT_TRUE(cap->CaptureFrame());
    ASSERT_TRUE(Pump([&] { return !grabs.empty(); }));
    EXPECT_EQ(grabs.front().width, 640);
    EXPECT_EQ(grabs.front().height, 480);
    EXPECT_EQ(grabs.front().format, pf24bit);
    EXPECT_TRUE(testsupport::ReadFrameCounterDib(grabs.front().dib.data(), 640, 480, 24)) << "the picture is upright";
}

TEST_F(CaptureControlGrab, SeveralRequestsBeforeAFrameGiveOneBitmap)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(Control()->Pause(), S_OK); // no frame comes while the requests are made
    EXPECT_TRUE(cap->CaptureFrame());
    EXPECT_TRUE(cap->CaptureFrame());
    EXPECT_TRUE(cap->CaptureFrame());
    ASSERT_EQ(Control()->Run(), S_OK);
    const int before = framesRendered;
    ASSERT_TRUE(Pump([&] { return framesRendered > before + 10; }));
    EXPECT_EQ(grabs.size(), 1u);
}

TEST_F(CaptureControlGrab, ARequestWithoutPreviewIsFalseAndWithdrawsTheEarlierOne)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(Control()->Pause(), S_OK);
    EXPECT_TRUE(cap->CaptureFrame());
    ASSERT_TRUE(cap->StopPreview());
    EXPECT_FALSE(cap->CaptureFrame());
    EXPECT_FALSE(cap->GrabberCB->GrabNext);
    ASSERT_TRUE(cap->StartPreview());
    const int before = framesRendered;
    ASSERT_TRUE(Pump([&] { return framesRendered > before + 10; }));
    EXPECT_TRUE(grabs.empty());
}

TEST_F(CaptureControlGrab, EveryBufferThroughTheGrabberIsOneFrameRendered)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(cap->Graph->FindFilterByName(u"Video Renderer", renderer.Put()), S_OK);
    auto* videoRenderer = dynamic_cast<dshow::VideoRenderer*>(renderer.Get());
    ASSERT_NE(videoRenderer, nullptr);
    ASSERT_TRUE(Pump([&] { return framesRendered > 20; }));
    ASSERT_TRUE(cap->StopPreview());
    Pump([] { return false; }, 200); // the messages still queued
    // The renderer may refuse the one sample that was on its way when the graph stopped.
    const std::uint64_t published = videoRenderer->Frames().FramesPublished();
    EXPECT_GE(static_cast<std::uint64_t>(framesRendered), published);
    EXPECT_LE(static_cast<std::uint64_t>(framesRendered), published + 1);
}

TEST_F(CaptureControlGrab, AMessageFromAnotherCallbackIsIgnored)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(Control()->Pause(), S_OK);
    ASSERT_TRUE(cap->CaptureFrame());
    ASSERT_EQ(Control()->Run(), S_OK);
    ASSERT_TRUE(Pump([&] { return grabs.size() == 1; }));
    TSampleGrabberCB stranger;
    PostMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(&stranger), 0);
    PostMessage(cap->Handle, WM_SAMPLECAPTURED, 0, 0);
    Pump([] { return false; }, 100);
    EXPECT_EQ(grabs.size(), 1u);
    // The control's own callback with a kept buffer is drawn again, as the latest frame.
    PostMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(cap->GrabberCB), 0);
    EXPECT_TRUE(Pump([&] { return grabs.size() == 2; }));
}

TEST_F(CaptureControlGrab, AShortBufferIsNotDrawn)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(Control()->Pause(), S_OK);
    Pump([] { return false; }, 100);
    cap->GrabberCB->Lock();
    cap->GrabberCB->Buffer.assign(320 * 3 * 239, 0x80); // one row short
    cap->GrabberCB->BufferSize = static_cast<std::uint32_t>(cap->GrabberCB->Buffer.size());
    cap->GrabberCB->Unlock();
    PostMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(cap->GrabberCB), 0);
    Pump([] { return false; }, 100);
    EXPECT_TRUE(grabs.empty());
}

TEST_F(CaptureControlGrab, ASecondBuildReusesTheGrabberLeftInTheGraph)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    cap->TearDownGraph();
    // A grabber that could not be connected stays in the graph under its name.
    ComPtr<IBaseFilter> left;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, left.PutVoid()), S_OK);
    ASSERT_EQ(cap->Graph->AddFilter(left.Get(), u"MyBitmapGrabber"), S_OK);
    ASSERT_TRUE(cap->StartPreview());
    int grabbers = 0;
    for (const std::string& name : FilterNames())
        grabbers += name.rfind("MyBitmapGrabber", 0) == 0;
    EXPECT_EQ(grabbers, 1);
    ComPtr<IBaseFilter> used;
    ASSERT_EQ(cap->SampleGrabber->QueryInterface(IID_IBaseFilter, used.PutVoid()), S_OK);
    EXPECT_EQ(used.Get(), left.Get());
    ASSERT_TRUE(cap->CaptureFrame());
    EXPECT_TRUE(Pump([&] { return !grabs.empty(); }));
}

TEST_F(CaptureControlGrab, WithoutWantBitmapsNothingIsGrabbedOrCounted)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    cap->WantBitmaps = false;
    cap->OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) { Record(bitmap); };
    cap->OnFrameRendered = [this](TObject*) { ++framesRendered; };
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(cap->Previewing);
    EXPECT_FALSE(cap->SampleGrabber);
    for (const std::string& name : FilterNames())
        EXPECT_NE(name, "MyBitmapGrabber");
    EXPECT_FALSE(cap->CaptureFrame());
    Pump([] { return false; }, 300);
    EXPECT_TRUE(grabs.empty());
    EXPECT_EQ(framesRendered, 0);
}

TEST_F(CaptureControlGrab, AGrabberThatCannotConnectLeavesThePreviewWithoutGrabbing)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    cap->BitmapPixelFormat = pf8bit; // nothing converts a camera to a palette
    ASSERT_TRUE(cap->Init());
    ExpectErrorBoxes(1);
    cap->ChooseDevices(kCamera, "", false);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Can't install SampleGrabber. Probably wrong color depth used?"});
    EXPECT_TRUE(cap->Previewing);
    EXPECT_TRUE(cap->SampleGrabber);
    EXPECT_TRUE(cap->CaptureFrame()); // placed, but no frame ever comes
}

TEST_F(CaptureControlGrab, TheBitmapTakesTheGrabbedDepth)
{
    const struct {
        GUID camera;
        TPixelFormat asked, delivered;
    } cases[] = {{MEDIASUBTYPE_YUY2, pf32bit, pf32bit},
                 {MEDIASUBTYPE_RGB32, pfDevice, pf32bit},
                 {MEDIASUBTYPE_RGB24, pfDevice, pf24bit}};
    for (const auto& c : cases) {
        grabs.clear();
        PreviewInFormat(c.camera, 320, 240, c.asked);
        ASSERT_TRUE(cap->CaptureFrame());
        ASSERT_TRUE(Pump([&] { return !grabs.empty(); })) << c.asked;
        EXPECT_EQ(grabs.front().format, c.delivered) << c.asked;
        EXPECT_EQ(grabs.front().width, 320);
        cap->OnBitmapGrabbed = nullptr;
        cap->OnFrameRendered = nullptr;
        delete cap;
    }
}

} // namespace
} // namespace vcaptest
