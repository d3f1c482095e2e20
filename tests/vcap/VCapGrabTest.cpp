// Frame grabbing through the control: the one-shot request, the bitmap OnBitmapGrabbed
// hands over (checked pixel for pixel against the virtual camera's picture), the frame
// count, and the messages that must not be believed.
#include "vcap/CaptureControlFixture.h"

#include "support/FrameCounterReader.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/filters/VideoRenderer.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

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

    // The grab is one whole picture of the camera, pixel for pixel.
    static bool IsCameraPicture(const Grab& grab)
    {
        if (grab.format != pf24bit)
            return false;
        const std::optional<std::uint32_t> frame =
            testsupport::ReadFrameCounterDib(grab.dib.data(), grab.width, grab.height, 24);
        if (!frame)
            return false;
        dshow::TestPattern pattern(grab.width, grab.height);
        std::vector<std::uint8_t> expected(grab.dib.size());
        pattern.RenderRgb24(*frame, expected.data());
        return grab.dib == expected;
    }

    // Waits for a streaming thread without handling the window's messages.
    static bool WaitWithoutMessages(const std::function<bool()>& condition) { return testsupport::WaitUntil(condition); }
};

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
    DeliverQueuedMessages();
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
    DeliverQueuedMessages();
    EXPECT_EQ(grabs.size(), 1u);
    // The control's own callback with a kept buffer is drawn again, as the latest frame.
    PostMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(cap->GrabberCB), 0);
    EXPECT_TRUE(Pump([&] { return grabs.size() == 2; }));
}

TEST_F(CaptureControlGrab, AShortBufferIsNotDrawn)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(Control()->Pause(), S_OK);
    DeliverQueuedMessages();
    cap->GrabberCB->Lock();
    cap->GrabberCB->Buffer.assign(320 * 3 * 239, 0x80); // one row short
    cap->GrabberCB->BufferSize = static_cast<std::uint32_t>(cap->GrabberCB->Buffer.size());
    cap->GrabberCB->Unlock();
    PostMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(cap->GrabberCB), 0);
    DeliverQueuedMessages();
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
    // Frames pass the preview meanwhile.
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(cap->Graph->FindFilterByName(u"Video Renderer", renderer.Put()), S_OK);
    auto* videoRenderer = dynamic_cast<dshow::VideoRenderer*>(renderer.Get());
    ASSERT_NE(videoRenderer, nullptr);
    ASSERT_TRUE(Pump([&] { return videoRenderer->Frames().FramesPublished() >= 10; }));
    DeliverQueuedMessages();
    EXPECT_TRUE(grabs.empty());
    EXPECT_EQ(framesRendered, 0);
}

TEST_F(CaptureControlGrab, AGrabberThatCannotDeliverLeavesThePreviewWithoutGrabbing)
{
    // Palette formats are never drawn; a grabber that cannot be connected gets no frame.
    const struct {
        const char* what;
        TPixelFormat format;
        bool converter;
    } cases[] = {{"1 bit", pf1bit, true},
                 {"4 bits", pf4bit, true},
                 {"8 bits", pf8bit, true},
                 {"no colour converter", pf24bit, false}};
    for (const auto& c : cases) {
        dialogs.Clear();
        cap = NewControl();
        cap->WantAudio = false;
        cap->WantCapture = false;
        cap->WantBitmaps = false;
        ASSERT_TRUE(cap->Init());
        cap->ChooseDevices(kCamera, "", false);
        cap->TearDownGraph();
        // RGB32 reaches the video renderer without a converter.
        std::optional<dshow::MediaType> rgb32 =
            devicetest::FindStreamCaps(cap->VStreamConfig.Get(), MEDIASUBTYPE_RGB32, 320, 240);
        ASSERT_TRUE(rgb32);
        ASSERT_EQ(cap->VStreamConfig->SetFormat(&rgb32->Get()), S_OK);
        cap->WantBitmaps = true;
        cap->BitmapPixelFormat = c.format;
        std::optional<com::ScopedClassOverride> noConverter;
        if (!c.converter)
            noConverter.emplace(CLSID_Colour, nullptr);
        ExpectErrorBoxes(1);
        EXPECT_TRUE(cap->StartPreview()) << c.what;
        EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Can't install SampleGrabber. Probably wrong color depth used?"})
            << c.what;
        EXPECT_TRUE(cap->Previewing) << c.what;
        EXPECT_FALSE(cap->CaptureFrame()) << c.what << ": no frame could ever answer the request";
        delete cap;
    }
}

TEST_F(CaptureControlGrab, AFrameKeptBeforeARebuildIsNotDrawnInTheNewFormat)
{
    PreviewInFormat(MEDIASUBTYPE_RGB24, 640, 480);
    ASSERT_TRUE(cap->CaptureFrame());
    // The streaming thread keeps the frame and queues its message; the window handles
    // that message only after the graph was rebuilt for a smaller picture.
    ASSERT_TRUE(WaitWithoutMessages([&] { return !cap->GrabberCB->GrabNext; }));
    cap->TearDownGraph();
    std::optional<dshow::MediaType> smaller =
        devicetest::FindStreamCaps(cap->VStreamConfig.Get(), MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_TRUE(smaller);
    ASSERT_EQ(cap->VStreamConfig->SetFormat(&smaller->Get()), S_OK);
    ASSERT_TRUE(cap->StartPreview());
    const int before = framesRendered;
    ASSERT_TRUE(Pump([&] { return framesRendered > before + 10; }));
    EXPECT_TRUE(grabs.empty()) << "a 640 × 480 frame was drawn as " << grabs.front().width << " × "
                               << grabs.front().height;

    ASSERT_TRUE(cap->CaptureFrame());
    ASSERT_TRUE(Pump([&] { return !grabs.empty(); }));
    EXPECT_EQ(grabs.front().width, 320);
    EXPECT_TRUE(IsCameraPicture(grabs.front()));
}

TEST_F(CaptureControlGrab, FramesKeptWhileTheWindowDrawsArriveWhole)
{
    // The callback keeps frame after frame on its own thread, as the streaming thread does
    // when requests outrun the window, while the window draws the ones kept before.
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(Control()->Pause(), S_OK); // the camera's own frames stay out of the way
    dshow::TestPattern pattern(320, 240);
    std::vector<std::vector<std::uint8_t>> pictures(2, std::vector<std::uint8_t>(DibRowBytes(320, 24) * 240));
    pattern.RenderRgb24(7, pictures[0].data());
    pattern.RenderRgb24(8, pictures[1].data());
    // Counted without ordering anything, so the test adds no synchronisation of its own.
    std::atomic<std::size_t> drawn{0};
    cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        Record(bitmap);
        drawn.fetch_add(1, std::memory_order_relaxed);
    };
    std::atomic<bool> enough{false};
    std::thread streaming([&] {
        // A few kept frames ahead of the window at most, as a busy window would be.
        for (std::size_t kept = 0; !enough; ++kept) {
            while (kept > drawn.load(std::memory_order_relaxed) + 3 && !enough)
                std::this_thread::yield();
            cap->GrabberCB->GrabNext = true;
            const std::vector<std::uint8_t>& picture = pictures[kept % 2];
            cap->GrabberCB->BufferCB(0.0, const_cast<BYTE*>(picture.data()), static_cast<LONG>(picture.size()));
        }
    });
    const bool arrived = Pump([&] { return grabs.size() >= 20; });
    enough = true;
    streaming.join();
    ASSERT_TRUE(arrived);
    for (const Grab& grab : grabs)
        EXPECT_TRUE(IsCameraPicture(grab));
}

TEST_F(CaptureControlGrab, EveryEventHasAFreshBitmapOfItsFrame)
{
    // What a handler does to its bitmap (a hook, another size and depth, paint) stays with
    // that bitmap, which is gone after the event; a frame whose event comes while another
    // one's runs (a handler that handles messages) has a bitmap of its own.
    PreviewInFormat(MEDIASUBTYPE_RGB24, 320, 240);
    int event = 0;
    TCapturedBitmap* outer = nullptr;
    cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        ++event;
        EXPECT_FALSE(bitmap->OnChange) << "event " << event;
        Record(bitmap);
        if (event == 1) {
            bitmap->OnChange = [] {};
            bitmap->PixelFormat = pf32bit;
            bitmap->SetSize(7, 5);
            bitmap->Canvas->Brush->Color = clWhite;
            bitmap->Canvas->FillRect(Rect(0, 0, 7, 5));
        } else if (event == 3) {
            outer = bitmap;
            ASSERT_TRUE(cap->CaptureFrame());
            ASSERT_TRUE(Pump([&] { return event == 4; }));
            Record(bitmap); // still this frame's picture
        } else if (event == 4) {
            EXPECT_NE(bitmap, outer);
        }
    };
    for (int wanted = 1; wanted <= 3; ++wanted) {
        ASSERT_TRUE(cap->CaptureFrame());
        ASSERT_TRUE(Pump([&] { return event >= wanted; }));
    }
    ASSERT_EQ(event, 4);
    ASSERT_EQ(grabs.size(), 5u);
    for (const Grab& grab : grabs) {
        EXPECT_EQ(grab.width, 320);
        EXPECT_EQ(grab.height, 240);
        EXPECT_TRUE(IsCameraPicture(grab));
    }
    EXPECT_EQ(grabs[2].dib, grabs[4].dib) << "the frame inside left the outer one's bitmap alone";
}

// A frame is grabbed at the camera's size in the depth asked for (the camera's own for
// pfDevice); a 24-bit bitmap is the camera's picture upright, pixel for pixel where the
// camera gives RGB24.
TEST_F(CaptureControlGrab, TheBitmapTakesTheCamerasSizeAndTheGrabbedDepth)
{
    const struct {
        GUID camera;
        int width, height;
        TPixelFormat asked, delivered;
    } cases[] = {{MEDIASUBTYPE_RGB24, 320, 240, pf24bit, pf24bit}, {MEDIASUBTYPE_YUY2, 640, 480, pf24bit, pf24bit},
                 {MEDIASUBTYPE_YUY2, 320, 240, pf32bit, pf32bit},  {MEDIASUBTYPE_RGB32, 320, 240, pfDevice, pf32bit},
                 {MEDIASUBTYPE_RGB24, 320, 240, pfDevice, pf24bit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(dshow::SubtypeName(c.camera) + " " + std::to_string(c.width) + " asked " + std::to_string(c.asked));
        grabs.clear();
        PreviewInFormat(c.camera, c.width, c.height, c.asked);
        ASSERT_TRUE(cap->CaptureFrame());
        ASSERT_TRUE(Pump([&] { return !grabs.empty(); }));
        const Grab& grab = grabs.front();
        EXPECT_EQ(grab.format, c.delivered);
        EXPECT_EQ(grab.width, c.width);
        EXPECT_EQ(grab.height, c.height);
        if (c.delivered == pf24bit) {
            EXPECT_TRUE(testsupport::ReadFrameCounterDib(grab.dib.data(), grab.width, grab.height, 24))
                << "the picture is upright";
        }
        if (c.delivered == pf24bit && c.camera == MEDIASUBTYPE_RGB24) {
            EXPECT_TRUE(IsCameraPicture(grab));
        }
        cap->OnBitmapGrabbed = nullptr;
        cap->OnFrameRendered = nullptr;
        delete cap;
    }
}

} // namespace
} // namespace vcaptest
