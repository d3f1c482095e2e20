// The video renderer's window inside a panel of a form: a real graph (virtual camera →
// Video Renderer, a converter in between where the camera's format needs one), the window
// owned by the panel the way the capture control owns it, and the panel painted offscreen
// and checked on its pixels, where the camera's frame counter can be read.
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/devices/CounterCallback.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "support/FrameCounterReader.h"
#include "dshow/filters/VideoRenderer.h"
#include "dshow/filters/support/PushSource.h"
#include "vcl/ExtCtrls.h"
#include "vcl/VclFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstring>

using namespace std::chrono_literals;

namespace {

constexpr int kVideoWidth = 640, kVideoHeight = 480;
constexpr LONG kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
const QRect kPanelBounds(20, 10, 320, 240);

std::string OutputPath(const std::string& name) { return std::string(VIDEO_WINDOW_TEST_OUTPUT_DIR) + "/" + name; }

// The camera's frame counter in a picture of the camera scaled into `area` of `image`.
std::optional<std::uint32_t> CounterIn(const QImage& image, const QRect& area)
{
    return testsupport::ReadFrameCounter(kVideoWidth, kVideoHeight, [&](int x, int y) {
        const QColor c = image.pixelColor(area.x() + x * area.width() / kVideoWidth,
                                          area.y() + y * area.height() / kVideoHeight);
        return (c.blue() + 2 * c.green() + c.red()) / 4;
    });
}

// Pixels down a column whose red clearly outweighs their blue, and the reverse.
struct RedAndBlue {
    int red = 0;
    int blue = 0;
};
RedAndBlue RedAndBlueDown(const QImage& image, int x)
{
    RedAndBlue counts;
    for (int y = 30; y < image.height() - 20; y += 30) {
        const QColor c = image.pixelColor(x, y);
        counts.red += c.red() > c.blue() + 100;
        counts.blue += c.blue() > c.red() + 100;
    }
    return counts;
}

class VideoWindowInPanel : public VclFixture, public testing::WithParamInterface<GUID> {
protected:
    void SetUp() override
    {
        VclFixture::SetUp();
        form = new TForm(app.get());
        form->SetBounds(0, 0, 400, 320);
        panel = new TPanel(form);
        panel->Parent = form;
        panel->SetBounds(kPanelBounds.x(), kPanelBounds.y(), kPanelBounds.width(), kPanelBounds.height());
        panel->Color = clRed;
        form->Show();
    }

    void TearDown() override
    {
        if (control)
            control->Stop();
        window = nullptr;
        control = nullptr;
        renderer = nullptr;
        graph = nullptr;
        VclFixture::TearDown();
    }

    // Camera in `subtype` at 640×480, 60 frames a second, rendered by the graph's default
    // video renderer; the renderer's window not placed yet.
    void BuildGraph(const GUID& subtype)
    {
        dshow::RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ComPtr<IBaseFilter> camera = devicetest::BindVideoDevice("Virtual Test Camera");
        ASSERT_TRUE(camera);
        ASSERT_EQ(graph->AddFilter(camera.Get(), u"Camera"), S_OK);
        auto config = devicetest::PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
        std::optional<dshow::MediaType> format =
            devicetest::FindStreamCaps(config.Get(), subtype, kVideoWidth, kVideoHeight, UNITS / 60);
        ASSERT_TRUE(format);
        ASSERT_EQ(config->SetFormat(&format->Get()), S_OK);
        ASSERT_EQ(graph->Render(devicetest::PinNamed(camera.Get(), u"Capture").Get()), S_OK);
        ComPtr<IBaseFilter> rendererFilter;
        ASSERT_EQ(graph->FindFilterByName(u"Video Renderer", rendererFilter.Put()), S_OK);
        renderer = rendererFilter;
        ASSERT_NE(dynamic_cast<dshow::VideoRenderer*>(renderer.Get()), nullptr);
        ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.PutVoid()), S_OK);
    }

    // What the capture control does to show the video inside itself.
    void OwnVideoByPanel()
    {
        ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(panel->Handle())), S_OK);
        ASSERT_EQ(window->put_WindowStyle(kChildStyle), S_OK);
        ASSERT_EQ(window->SetWindowPosition(0, 0, panel->ClientWidth, panel->ClientHeight), S_OK);
        ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    }

    std::uint64_t FramesPublished() const
    {
        return dynamic_cast<dshow::VideoRenderer&>(*renderer.Get()).Frames().FramesPublished();
    }
    QWidget* VideoWidgetIn(QWidget* parent) const { return parent->findChild<QWidget*>("VideoWindow"); }
    QImage GrabPanel() const { return panel->Widget()->grab().toImage(); }

    // Pumps the window thread until the panel shows a readable counter above `after`.
    std::optional<std::uint32_t> ShownCounterAbove(std::uint32_t after, const QRect& area)
    {
        std::optional<std::uint32_t> counter;
        RunUntil([&] {
            counter = CounterIn(GrabPanel(), area);
            return counter && *counter > after;
        });
        return counter;
    }

    devicetest::ScopedEnvironment virtualDevices{"VIRTUAL_CAPTURE_DEVICES", "1"};
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IVideoWindow> window;
    ComPtr<IMediaControl> control;
};

TEST_P(VideoWindowInPanel, PanelShowsTheCameraScaledWithAnAdvancingCounter)
{
    ASSERT_NO_FATAL_FAILURE(BuildGraph(GetParam()));
    ASSERT_NO_FATAL_FAILURE(OwnVideoByPanel());
    QWidget* video = VideoWidgetIn(panel->Widget());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), panel->Widget());
    EXPECT_EQ(video->geometry(), QRect(0, 0, 320, 240));
    EXPECT_TRUE(video->isVisible());

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    const QRect whole(0, 0, 320, 240);
    const std::optional<std::uint32_t> first = ShownCounterAbove(0, whole);
    ASSERT_TRUE(first) << "no camera picture in the panel";
    const QImage picture = GrabPanel();
    EXPECT_EQ(picture.size(), QSize(320, 240));
    ASSERT_TRUE(picture.save(QString::fromStdString(OutputPath("PanelWithVideo-" + dshow::SubtypeName(GetParam()) + ".png"))));

    // Red and blue stay where the camera put them: the bars run grey, yellow, cyan, green,
    // magenta, red, blue and black, and the moving square is grey.
    const RedAndBlue redBar = RedAndBlueDown(picture, 220), blueBar = RedAndBlueDown(picture, 260);
    EXPECT_EQ(redBar.blue, 0);
    EXPECT_GE(redBar.red, 3);
    EXPECT_EQ(blueBar.red, 0);
    EXPECT_GE(blueBar.blue, 3);

    const std::optional<std::uint32_t> second = ShownCounterAbove(*first, whole);
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
}

INSTANTIATE_TEST_SUITE_P(CameraFormats, VideoWindowInPanel, testing::Values(MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32),
                         [](const testing::TestParamInfo<GUID>& info) { return dshow::SubtypeName(info.param); });

class VideoWindowOwnedByPanel : public VideoWindowInPanel {};

TEST_F(VideoWindowOwnedByPanel, StreamingGoesOnWhileTheWindowThreadIsBusyAndTheLatestFrameIsShown)
{
    ASSERT_NO_FATAL_FAILURE(BuildGraph(MEDIASUBTYPE_YUY2));
    ASSERT_NO_FATAL_FAILURE(OwnVideoByPanel());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    const QRect whole(0, 0, 320, 240);
    const std::optional<std::uint32_t> before = ShownCounterAbove(0, whole);
    ASSERT_TRUE(before);

    // The window thread does not pump at all while the camera delivers a hundred frames.
    const std::uint64_t start = FramesPublished();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FramesPublished() >= start + 100; }))
        << "the streaming thread waited for the window thread";

    // The one repaint that was pending shows the newest frame, not the first that came.
    const std::optional<std::uint32_t> after = ShownCounterAbove(*before, whole);
    ASSERT_TRUE(after);
    EXPECT_GE(*after, *before + 100);
}

TEST_F(VideoWindowOwnedByPanel, FollowsPositionVisibilityAndOwner)
{
    ASSERT_NO_FATAL_FAILURE(BuildGraph(MEDIASUBTYPE_YUY2));
    ASSERT_NO_FATAL_FAILURE(OwnVideoByPanel());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    QWidget* video = VideoWidgetIn(panel->Widget());
    ASSERT_NE(video, nullptr);

    // Placed in a part of the panel: the panel's colour around it, the picture scaled into it.
    const QRect part(40, 30, 160, 120);
    ASSERT_EQ(window->SetWindowPosition(part.x(), part.y(), part.width(), part.height()), S_OK);
    EXPECT_EQ(video->geometry(), part);
    ASSERT_TRUE(ShownCounterAbove(0, part));
    QImage picture = GrabPanel();
    ASSERT_TRUE(picture.save(QString::fromStdString(OutputPath("PanelWithVideoPart.png"))));
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(300, 220), QColor(Qt::red));

    ASSERT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_FALSE(video->isVisible());
    picture = GrabPanel();
    EXPECT_EQ(picture.pixelColor(part.center()), QColor(Qt::red));

    // Without an owner the window is a top-level window of its own, still painting.
    ASSERT_EQ(window->put_Owner(0), S_OK);
    EXPECT_EQ(VideoWidgetIn(panel->Widget()), nullptr);
    EXPECT_EQ(video->parentWidget(), nullptr);
    EXPECT_TRUE(video->isWindow());
    ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->size(), part.size());
    std::optional<std::uint32_t> counter;
    EXPECT_TRUE(RunUntil([&] { return (counter = CounterIn(video->grab().toImage(), QRect(0, 0, 160, 120))).has_value(); }));
    EXPECT_EQ(GrabPanel().pixelColor(part.center()), QColor(Qt::red));

    // Owned again, it is back inside the panel.
    ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(panel->Handle())), S_OK);
    EXPECT_EQ(video->parentWidget(), panel->Widget());
    EXPECT_FALSE(video->isWindow());
    EXPECT_TRUE(ShownCounterAbove(counter.value_or(0), part));
}

// A picture red in its upper half and blue in its lower half, as a DIB of that depth and row order.
std::vector<BYTE> RedOverBlue(LONG width, LONG height, WORD bitCount, bool topDown)
{
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(width, bitCount));
    const std::size_t pixelBytes = bitCount / 8u;
    std::vector<BYTE> dib(stride * static_cast<std::size_t>(height), 0);
    for (LONG row = 0; row < height; ++row) {
        const bool upperHalf = (topDown ? row : height - 1 - row) < height / 2;
        const BYTE bgr[3] = {BYTE(upperHalf ? 0 : 255), 0, BYTE(upperHalf ? 255 : 0)};
        for (LONG x = 0; x < width; ++x)
            std::memcpy(&dib[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * pixelBytes], bgr, 3);
    }
    return dib;
}

TEST_F(VideoWindowOwnedByPanel, DrawsEachRowOrderAndDepthUpright)
{
    struct Case {
        WORD bitCount;
        bool topDown;
    };
    for (const Case c : {Case{24, false}, Case{24, true}, Case{32, false}, Case{32, true}}) {
        SCOPED_TRACE(std::to_string(c.bitCount) + (c.topDown ? " bits, top-down" : " bits, bottom-up"));
        const LONG w = 32, h = 24;
        const std::vector<BYTE> picture = RedOverBlue(w, h, c.bitCount, c.topDown);
        const dshow::MediaType type =
            dshow::MakeVideoType(c.bitCount == 24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, w, c.topDown ? -h : h,
                                 c.bitCount, BI_RGB, UNITS / 30);
        auto source = MakeComObject<dshow::test::PushSource>(std::vector<dshow::MediaType>{type},
                                                             static_cast<LONG>(picture.size()));
        auto pictureRenderer = MakeComObject<dshow::VideoRenderer>();
        ASSERT_EQ(source->Out().Connect(&pictureRenderer->Input(), nullptr), S_OK);
        dshow::test::TestRig rig;
        rig.Add(*source, u"Source");
        rig.Add(*pictureRenderer, u"Video Renderer");
        ASSERT_EQ(pictureRenderer->put_Owner(reinterpret_cast<OAHWND>(panel->Handle())), S_OK);
        ASSERT_EQ(pictureRenderer->SetWindowPosition(0, 0, panel->ClientWidth, panel->ClientHeight), S_OK);
        ASSERT_EQ(pictureRenderer->put_Visible(OATRUE), S_OK);
        ASSERT_EQ(rig.Run(), S_OK);
        ASSERT_EQ(source->Push(picture), S_OK);

        const auto shown = [&] {
            const QImage grabbed = GrabPanel();
            return grabbed.pixelColor(160, 40) == QColor(255, 0, 0) && grabbed.pixelColor(160, 200) == QColor(0, 0, 255);
        };
        EXPECT_TRUE(RunUntil(shown));
    }
}

// A grabber callback that reads the camera's frame counter from each RGB24 640×480 buffer.
// The preview path as the capture control builds it, shown in the panel: camera YUY2
// 640×480 → Smart Tee → (converter) → Sample Grabber asking for RGB24 → Video Renderer,
// with the grabber's BufferCB reading the frames that pass. It keeps up: every frame that
// passes is a newer one than the last, and the window shows the newest that reached it.
TEST_F(VideoWindowOwnedByPanel, PreviewThroughTeeAndGrabberKeepsUpAndIsShown)
{
    devicetest::CaptureGraph capture;
    ComPtr<IBaseFilter> camera = devicetest::BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    ASSERT_EQ(capture.Add(camera.Get(), u"Camera"), S_OK);
    auto config = devicetest::PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    std::optional<dshow::MediaType> yuy2 =
        devicetest::FindStreamCaps(config.Get(), MEDIASUBTYPE_YUY2, kVideoWidth, kVideoHeight);
    ASSERT_TRUE(yuy2);
    ASSERT_EQ(config->SetFormat(&yuy2->Get()), S_OK);

    auto create = [](const CLSID& clsid) {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()), S_OK);
        return filter;
    };
    ComPtr<IBaseFilter> tee = create(CLSID_SmartTee);
    ComPtr<IBaseFilter> grabberFilter = create(CLSID_SampleGrabber);
    ComPtr<IBaseFilter> videoRenderer = create(CLSID_VideoRenderer);
    ASSERT_EQ(capture.Add(tee.Get(), u"MySmartTee"), S_OK);
    ASSERT_EQ(capture.Add(grabberFilter.Get(), u"MyBitmapGrabber"), S_OK);
    ASSERT_EQ(capture.Add(videoRenderer.Get(), u"Video Renderer"), S_OK);
    auto grabber = grabberFilter.As<ISampleGrabber>();
    AM_MEDIA_TYPE rgb24{};
    rgb24.majortype = MEDIATYPE_Video;
    rgb24.subtype = MEDIASUBTYPE_RGB24;
    rgb24.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber->SetMediaType(&rgb24), S_OK);
    ASSERT_EQ(capture.builder->RenderStream(nullptr, &MEDIATYPE_Video, camera.Get(), nullptr, tee.Get()), S_OK);
    ASSERT_EQ(capture.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, tee.Get(), grabberFilter.Get(),
                                            videoRenderer.Get()),
              S_OK);

    ASSERT_EQ(capture.graph->QueryInterface(IID_IVideoWindow, window.PutVoid()), S_OK);
    ASSERT_NO_FATAL_FAILURE(OwnVideoByPanel());
    auto callback = MakeComObject<devicetest::CounterCallback>(kVideoWidth, kVideoHeight);
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);

    ASSERT_TRUE(SUCCEEDED(capture.control->Run()));
    const QRect whole(0, 0, 320, 240);
    const std::optional<std::uint32_t> first = ShownCounterAbove(0, whole);
    ASSERT_TRUE(first) << "no camera picture in the panel";
    ASSERT_TRUE(ShownCounterAbove(*first, whole)) << "the picture in the panel does not advance";
    EXPECT_TRUE(RunUntil([&] { return callback->Counters().size() >= 30; }));
    ASSERT_EQ(capture.control->Stop(), S_OK);
    ASSERT_EQ(grabber->SetCallback(nullptr, 1), S_OK);

    auto cameraFrames = devicetest::PinInterface<IAMDroppedFrames>(camera.Get(), u"Capture");
    LONG delivered = 0, dropped = 0;
    ASSERT_EQ(cameraFrames->GetNumNotDropped(&delivered), S_OK);
    ASSERT_EQ(cameraFrames->GetNumDropped(&dropped), S_OK);
    const std::size_t produced = static_cast<std::size_t>(delivered + dropped);
    std::vector<std::uint32_t> grabbed;
    for (const std::optional<std::uint32_t>& counter : callback->Counters())
        grabbed.push_back(counter.value_or(UINT32_MAX));
    RecordProperty("framesProduced", static_cast<int>(produced));
    RecordProperty("framesGrabbed", static_cast<int>(grabbed.size()));
    // The preview may drop frames while the previous one is on its way, never add any.
    ASSERT_GE(grabbed.size(), 2u);
    EXPECT_LE(grabbed.size(), produced);
    for (std::size_t i = 1; i < grabbed.size(); ++i)
        ASSERT_GT(grabbed[i], grabbed[i - 1]) << "frame " << i << " of the grabber";

    // Once the window has painted what it holds, it shows the newest frame that passed the
    // grabber, or the one before it when the renderer refused the frame on its way as the
    // graph stopped.
    std::optional<std::uint32_t> shown;
    EXPECT_TRUE(RunUntil([&] {
        shown = CounterIn(GrabPanel(), whole);
        return shown && (*shown == grabbed.back() || *shown == grabbed[grabbed.size() - 2]);
    })) << "the panel shows frame " << shown.value_or(0) << ", the grabber's last was " << grabbed.back();
    ASSERT_TRUE(GrabPanel().save(QString::fromStdString(OutputPath("PreviewThroughTeeAndGrabber.png"))));
}

TEST_F(VideoWindowOwnedByPanel, OwnerDestroyedFirstTakesTheWindowWithIt)
{
    ASSERT_NO_FATAL_FAILURE(BuildGraph(MEDIASUBTYPE_YUY2));
    ASSERT_NO_FATAL_FAILURE(OwnVideoByPanel());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(ShownCounterAbove(0, QRect(0, 0, 320, 240)));

    panel->Free();
    panel = nullptr;
    EXPECT_EQ(VideoWidgetIn(form->Widget()), nullptr);
    // Frames keep coming for a window that has gone, and the renderer can still be let go of.
    const std::uint64_t published = FramesPublished();
    EXPECT_TRUE(RunUntil([&] { return FramesPublished() >= published + 10; }));
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Owner(0), S_OK);
    ASSERT_EQ(control->Stop(), S_OK);
}

} // namespace
