// The virtual camera in the graph the capture control builds for preview: camera ->
// Smart Tee -> Sample Grabber asking for RGB24 -> Null Renderer, with intelligent
// connect adding whatever converts the camera's format.
#include "dshow/devices/CounterCallback.h"
#include "dshow/devices/DeviceTestSupport.h"

#include <gtest/gtest.h>


using namespace devicetest;
using namespace std::chrono_literals;

namespace {

// A failure is recorded without ending the test and gives an empty pointer, which the caller has
// to check before use.
ComPtr<IBaseFilter> Create(const CLSID& clsid)
{
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IID_IBaseFilter, filter.PutVoid()), S_OK);
    return filter;
}

// Counts all the filters in the graph, both those the test added and those intelligent connect put
// in.
std::size_t FilterCount(IGraphBuilder* graph)
{
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(filters.Put());
    std::size_t count = 0;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK)
        ++count;
    return count;
}

struct PathCase {
    const char* name;
    GUID subtype;
    // Filters expected beyond the four the test adds itself.
    std::size_t convertersAdded;
};

class PreviewPath : public ::testing::TestWithParam<PathCase> {};

} // namespace

TEST_P(PreviewPath, TheGrabberGetsFramesAsRgb24WithAdvancingCounters)
{
    const PathCase& c = GetParam();
    ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "camera");
    CaptureGraph graph;
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ComPtr<IBaseFilter> tee = Create(CLSID_SmartTee);
    ComPtr<IBaseFilter> grabber = Create(CLSID_SampleGrabber);
    ComPtr<IBaseFilter> renderer = Create(CLSID_NullRenderer);
    ASSERT_TRUE(camera && tee && grabber && renderer);
    ASSERT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
    ASSERT_EQ(graph.Add(tee.Get(), u"MySmartTee"), S_OK);
    ASSERT_EQ(graph.Add(grabber.Get(), u"MyBitmapGrabber"), S_OK);
    ASSERT_EQ(graph.Add(renderer.Get(), u"Null"), S_OK);

    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    std::optional<dshow::MediaType> format = FindStreamCaps(config.Get(), c.subtype, 640, 480);
    ASSERT_TRUE(format);
    // The format is set before anything is connected, because the connection is negotiated from
    // it.
    ASSERT_EQ(config->SetFormat(&format->Get()), S_OK);

    ComPtr<ISampleGrabber> sampleGrabber = grabber.As<ISampleGrabber>();
    // Only the major type and subtype are filled in; the zeroed rest makes no demand on the
    // picture's size or format block.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB24;
    ASSERT_EQ(sampleGrabber->SetMediaType(&wanted), S_OK);
    ComPtr<CounterCallback> callback(new CounterCallback(640, 480));
    // The 1 selects BufferCB, which gets the picture's bytes, over SampleCB.
    ASSERT_EQ(sampleGrabber->SetCallback(callback.Get(), 1), S_OK);

    // The path is built in two legs: camera to tee here, then from the tee's Preview pin through
    // the grabber to the renderer. The second starts at a pin, so it names no category.
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, camera.Get(), tee.Get()), S_OK);
    ComPtr<IPin> teePreview = PinNamed(tee.Get(), u"Preview");
    ASSERT_TRUE(teePreview);
    ASSERT_TRUE(SUCCEEDED(graph.builder->RenderStream(nullptr, &MEDIATYPE_Video, teePreview.Get(), grabber.Get(),
                                                      renderer.Get())));
    // Five filters for YUY2 and MJPG, which need one converter to reach RGB24; four for RGB24,
    // which connects directly.
    EXPECT_EQ(FilterCount(graph.graph.Get()), 4 + c.convertersAdded);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // Only waits for ten pictures; the counters are judged after Stop, when the list no longer
    // grows.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return callback->Counters().size() >= 10; }));
    // The graph stops before the callback is taken away, so no picture is on its way to it then.
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ASSERT_EQ(sampleGrabber->SetCallback(nullptr, 1), S_OK);

    // The preview drops frames while it is busy (how many is a matter for the preview
    // benchmark); it never shows more than the camera delivered.
    LONG delivered = 0;
    ASSERT_EQ(PinInterface<IAMDroppedFrames>(camera.Get(), u"Capture")->GetNumNotDropped(&delivered), S_OK);
    const std::vector<std::optional<std::uint32_t>> counters = callback->Counters();
    ASSERT_GE(counters.size(), 10u);
    // The camera's own count of delivered frames is the upper limit; fewer pictures are fine.
    EXPECT_LE(counters.size(), static_cast<std::size_t>(delivered));
    for (std::size_t i = 0; i < counters.size(); ++i) {
        ASSERT_TRUE(counters[i]) << "picture " << i << " is no RGB24 test pattern";
        if (i > 0) {
            // Strictly rising, but not by one: 3, 4, 7 passes with two frames dropped, while a
            // repeated or late picture fails.
            EXPECT_GT(*counters[i], *counters[i - 1]);
        }
    }
}

// The name given to each case becomes the end of its test name, so names must be unique and purely
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(CameraFormats, PreviewPath,
                         ::testing::Values(PathCase{"YUY2", MEDIASUBTYPE_YUY2, 1}, PathCase{"MJPG", MEDIASUBTYPE_MJPG, 1},
                                           PathCase{"RGB24", MEDIASUBTYPE_RGB24, 0}),
                         [](const auto& info) { return std::string(info.param.name); });
