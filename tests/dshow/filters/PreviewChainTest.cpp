// The video path as the capture control builds it, on the virtual camera: camera →
// Smart Tee; the tee's capture output to a Null Renderer; its preview output to a Sample
// Grabber that asks for RGB24 and on to a Null Renderer. Intelligent connect puts the
// converter or the MJPEG decoder in front of the grabber when the camera's mode needs one.
#include "dshow/core/graph/PinQueries.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "support/FrameCounterReader.h"
#include "dshow/filters/FilterGuids.h"
#include "dshow/filters/support/RecordingCallback.h"

#include <gtest/gtest.h>

using namespace devicetest;
using namespace dshow;
using namespace std::chrono_literals;

namespace {

ComPtr<IBaseFilter> Create(const CLSID& clsid)
{
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()), S_OK);
    return filter;
}

struct CameraMode {
    const char* name;
    GUID subtype;
    CLSID inserted; // GUID_NULL: the grabber takes the camera's frames as they are
};

class PreviewChain : public ::testing::TestWithParam<CameraMode> {};

TEST_P(PreviewChain, VirtualCameraFeedsCaptureAndAnRgb24PreviewThroughTheGrabber)
{
    const CameraMode mode = GetParam();
    ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "1");
    const int w = 640, h = 480;
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    CaptureGraph graph;
    ASSERT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
    auto config = PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    std::optional<MediaType> format = FindStreamCaps(config.Get(), mode.subtype, w, h);
    ASSERT_TRUE(format);
    ASSERT_EQ(config->SetFormat(&format->Get()), S_OK);

    ComPtr<IBaseFilter> tee = Create(CLSID_SmartTee);
    ComPtr<IBaseFilter> captureSink = Create(CLSID_NullRenderer);
    ComPtr<IBaseFilter> grabberFilter = Create(CLSID_SampleGrabber);
    ComPtr<IBaseFilter> previewSink = Create(CLSID_NullRenderer);
    ASSERT_EQ(graph.Add(tee.Get(), u"MySmartTee"), S_OK);
    ASSERT_EQ(graph.Add(captureSink.Get(), u"MyNullRenderer"), S_OK);
    ASSERT_EQ(graph.Add(grabberFilter.Get(), u"MyBitmapGrabber"), S_OK);
    ASSERT_EQ(graph.Add(previewSink.Get(), u"Preview sink"), S_OK);

    auto grabber = grabberFilter.As<ISampleGrabber>();
    AM_MEDIA_TYPE rgb24{};
    rgb24.majortype = MEDIATYPE_Video;
    rgb24.subtype = MEDIASUBTYPE_RGB24;
    rgb24.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(grabber->SetMediaType(&rgb24), S_OK);

    ICaptureGraphBuilder2& builder = *graph.builder.Get();
    ASSERT_EQ(builder.RenderStream(nullptr, &MEDIATYPE_Video, camera.Get(), nullptr, tee.Get()), S_OK);
    // With no category the builder takes the first free output: the tee's capture pin, then its preview pin.
    ASSERT_EQ(builder.RenderStream(nullptr, &MEDIATYPE_Video, tee.Get(), nullptr, captureSink.Get()), S_OK);
    ASSERT_EQ(builder.RenderStream(nullptr, &MEDIATYPE_Video, tee.Get(), nullptr, grabberFilter.Get()), S_OK);
    ASSERT_EQ(builder.RenderStream(nullptr, &MEDIATYPE_Video, grabberFilter.Get(), nullptr, previewSink.Get()), S_OK);

    EXPECT_EQ(OwnerOf(PeerOf(PinNamed(tee.Get(), u"Capture").Get()).Get()), captureSink);
    const ComPtr<IPin> feedingGrabber = PeerOf(PinNamed(grabberFilter.Get(), u"Input").Get());
    if (mode.inserted == GUID_NULL) {
        EXPECT_EQ(feedingGrabber, PinNamed(tee.Get(), u"Preview"));
    } else {
        ComPtr<IBaseFilter> inserted = OwnerOf(feedingGrabber.Get());
        EXPECT_EQ(ClassOf(inserted.Get()), mode.inserted);
        EXPECT_EQ(PeerOf(PinNamed(inserted.Get(), u"Input").Get()), PinNamed(tee.Get(), u"Preview"));
    }

    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    const MediaType grabbed(connected);
    FreeMediaTypeContents(connected);
    EXPECT_EQ(grabbed->subtype, MEDIASUBTYPE_RGB24);
    ASSERT_NE(grabbed.VideoBitmapHeader(), nullptr);
    EXPECT_EQ(grabbed.VideoBitmapHeader()->biWidth, w);
    EXPECT_EQ(grabbed.VideoBitmapHeader()->biHeight, h);

    auto callback = MakeComObject<test::RecordingCallback>();
    ASSERT_EQ(grabber->SetCallback(callback.Get(), 1), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(callback->WaitForCalls(5));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ASSERT_EQ(grabber->SetCallback(nullptr, 1), S_OK);

    LONG captured = 0;
    ASSERT_EQ(PinInterface<IAMDroppedFrames>(camera.Get(), u"Capture")->GetNumNotDropped(&captured), S_OK);
    const std::vector<test::GrabberCall> calls = callback->Calls();
    // The preview may drop what arrives while the previous frame is still on its way. It
    // gets each frame before the capture branch does: the one frame the stopping capture
    // branch refused may have reached it, and counts as dropped.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_LE(calls.size(), static_cast<std::size_t>(captured) + 1);
    for (const test::GrabberCall& call : calls) {
        EXPECT_EQ(call.length, w * h * 3);
        EXPECT_EQ(call.time, 0.0); // preview samples carry no time stamps
    }
    const std::vector<BYTE> last = callback->LastBytes();
    ASSERT_EQ(last.size(), static_cast<std::size_t>(w * h * 3));
    const std::optional<std::uint32_t> counter = testsupport::ReadFrameCounterDib(last.data(), w, h, 24);
    ASSERT_TRUE(counter);
    EXPECT_GE(*counter, static_cast<std::uint32_t>(calls.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(CameraModes, PreviewChain,
                         ::testing::Values(CameraMode{"YUY2", MEDIASUBTYPE_YUY2, CLSID_Colour},
                                           CameraMode{"MJPG", MEDIASUBTYPE_MJPG, CLSID_MjpegDecoder},
                                           CameraMode{"RGB24", MEDIASUBTYPE_RGB24, GUID_NULL}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
