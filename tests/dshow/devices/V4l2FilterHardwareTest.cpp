// The V4L2 capture filter against a real driver: the kernel's vivid webcam inside the test
// VM, found through the system device enumerator and run in a graph to the Sample Grabber,
// and its controls worked through the filter's property pages. Skips when no vivid device
// is present.
#include "support/Patience.h"
#include "com/ComObject.h"
#include "dshow/core/BaseFilter.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/v4l2/V4l2Enumerator.h"
#include "dshow/filters/support/RecordingCallback.h"
#include "dshow/v4l2/ProcessMappings.h"
#include "dshow/v4l2/VividDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>

using namespace devicetest;
using namespace std::chrono_literals;

namespace {

constexpr REFERENCE_TIME k25Fps = 400000;

// A control's value as the driver holds it, read on a descriptor of our own.
std::optional<int> DriverControl(const std::string& path, std::uint32_t id)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    v4l2_control control{id, 0};
    const int result = ::ioctl(fd, VIDIOC_G_CTRL, &control);
    ::close(fd);
    return result == 0 ? std::optional<int>(control.value) : std::nullopt;
}

// What v4l2-ctl prints for a control ("brightness: 200"), or empty without the tool.
std::string V4l2CtlReads(const std::string& path, const char* control)
{
    const std::string command = "v4l2-ctl -d " + path + " -C " + control + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            output += line;
        ::pclose(pipe);
    }
    return output;
}

// The mean luma (the even bytes of a YUYV picture) of a frame the driver captured after
// `streamTime` (seconds), as the time the grabber's buffer came with says; the frames under
// way meanwhile were captured with what was set before.
std::optional<double> MeanLumaOfAFrameCapturedAfter(const dshow::test::RecordingCallback& frames, double streamTime)
{
    if (!testsupport::WaitUntil([&] {
            const std::vector<dshow::test::GrabberCall> calls = frames.Calls();
            return !calls.empty() && calls.back().time > streamTime;
        }))
        return std::nullopt;
    const std::vector<BYTE> latest = frames.LastBytes(); // this frame or a later one
    double sum = 0;
    for (std::size_t i = 0; i < latest.size(); i += 2)
        sum += latest[i];
    return sum / double(latest.size() / 2);
}

// The graph's stream time now, in seconds, as the filter sees it.
double StreamSecondsNow(IBaseFilter* filter)
{
    REFERENCE_TIME now = 0;
    EXPECT_TRUE(dynamic_cast<dshow::BaseFilter&>(*filter).StreamTime(&now));
    return double(now) / UNITS;
}

// The camera at 640x480 YUYV, 25 fps, through the Sample Grabber (its callback called with
// samples, mode 0, or buffers, mode 1) to a Null Renderer or the sink given.
void BuildGrabberGraph(CaptureGraph& graph, IBaseFilter* camera, ISampleGrabberCB* callback, long mode,
                       IBaseFilter* sink = nullptr)
{
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera, u"Capture");
    std::optional<dshow::MediaType> yuyv = FindStreamCaps(config.Get(), MEDIASUBTYPE_YUY2, 640, 480, k25Fps);
    ASSERT_TRUE(yuyv);
    ASSERT_EQ(config->SetFormat(&yuyv->Get()), S_OK);
    ComPtr<IBaseFilter> grabber, renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, grabber.PutVoid()), S_OK);
    if (sink)
        renderer = sink;
    else
        ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, renderer.PutVoid()),
                  S_OK);
    ASSERT_EQ(graph.Add(camera, u"Camera"), S_OK);
    ASSERT_EQ(graph.Add(grabber.Get(), u"Grabber"), S_OK);
    ASSERT_EQ(graph.Add(renderer.Get(), u"Null"), S_OK);
    ASSERT_EQ(grabber.As<ISampleGrabber>()->SetCallback(callback, mode), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera, grabber.Get(),
                                                      renderer.Get())));
}

void ExpectAdvancing(const std::vector<ProbedFrame>& frames, std::size_t from)
{
    for (std::size_t i = from + 1; i < frames.size(); ++i)
        ASSERT_GT(frames[i].start, frames[i - 1].start) << "sample " << i;
}

} // namespace

// Runs before the unbind test below, while vivid is in its first life.
TEST(V4l2FilterOnVivid, ThePagesListTheDriversControlsAndTheirEditsReachTheDriverAndThePicture)
{
    std::optional<Vivid> vivid = FindVivid();
    if (!vivid)
        GTEST_SKIP() << "no vivid device; run this binary inside the test VM";
    ASSERT_TRUE(vivid->filter);
    const std::string& path = vivid->device.path;

    const winapi::DialogRequest shown = ShowPropertyFrame(vivid->filter.Get());
    EXPECT_EQ(shown.pages, (std::vector<std::string>{"Video Proc Amp", "Camera Control"}));
    std::vector<std::string> names;
    for (const winapi::DialogField& field : shown.fields) {
        std::cout << shown.pages.at(std::size_t(field.page)) << ": " << field.name << " " << field.value << " ("
                  << field.minimum << ".." << field.maximum << ")"
                  << (field.automatic < 0 ? "" : field.automatic ? " auto" : " manual") << "\n";
        names.push_back(field.name);
    }
    for (const char* control : {"Brightness", "Contrast", "Saturation", "Hue", "Gain"})
        EXPECT_NE(std::find(names.begin(), names.end(), control), names.end()) << control;
    const auto gain = std::find(names.begin(), names.end(), "Gain");
    if (gain != names.end()) {
        EXPECT_GE(shown.fields[std::size_t(gain - names.begin())].automatic, 0) << "vivid has automatic gain";
    }
    const std::optional<int> contrast = DriverControl(path, V4L2_CID_CONTRAST);
    ASSERT_TRUE(contrast);

    // Apply reaches the driver; what Cancel drops does not.
    ShowPropertyFrame(vivid->filter.Get(), {{testsupport::DialogButton::Apply, {testsupport::SetValue("Brightness", 200)}},
                                            {testsupport::DialogButton::Cancel, {testsupport::SetValue("Contrast", 10)}}});
    EXPECT_EQ(DriverControl(path, V4L2_CID_BRIGHTNESS), 200);
    EXPECT_EQ(DriverControl(path, V4L2_CID_CONTRAST), contrast);
    const std::string ctl = V4l2CtlReads(path, "brightness");
    std::cout << "v4l2-ctl: " << ctl;
    if (!ctl.empty()) {
        EXPECT_NE(ctl.find("brightness: 200"), std::string::npos) << ctl;
    }

    // While streaming, a brighter setting makes a brighter picture.
    CaptureGraph graph;
    auto frames = MakeComObject<dshow::test::RecordingCallback>();
    BuildGrabberGraph(graph, vivid->filter.Get(), frames.Get(), 1);
    if (HasFatalFailure())
        return;
    ShowPropertyFrame(vivid->filter.Get(), {{testsupport::DialogButton::Ok, {testsupport::SetValue("Brightness", 60)}}});
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    const std::optional<double> dark = MeanLumaOfAFrameCapturedAfter(*frames.Get(), 0);
    ShowPropertyFrame(vivid->filter.Get(), {{testsupport::DialogButton::Ok, {testsupport::SetValue("Brightness", 220)}}});
    const std::optional<double> bright =
        MeanLumaOfAFrameCapturedAfter(*frames.Get(), StreamSecondsNow(vivid->filter.Get()));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ASSERT_TRUE(dark && bright);
    std::cout << "mean luma at brightness 60: " << *dark << ", at 220: " << *bright << "\n";
    EXPECT_GT(*bright, *dark + 30);
    EXPECT_EQ(DriverControl(path, V4L2_CID_BRIGHTNESS), 220);
}

TEST(V4l2FilterOnVivid, FramesReachTheFirstFilterInTheDriversOwnBuffers)
{
    std::optional<Vivid> vivid = FindVivid();
    if (!vivid)
        GTEST_SKIP() << "no vivid device; run this binary inside the test VM";
    ASSERT_TRUE(vivid->filter);
    CaptureGraph graph;
    auto grabbed = MakeComObject<dshow::test::RecordingCallback>();
    BuildGrabberGraph(graph, vivid->filter.Get(), grabbed.Get(), 0);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(grabbed->WaitForCalls(20));
    // Read while streaming: the mappings go when it stops.
    const auto mappings = dshow::testing::MappingsOf(vivid->device.path);
    const std::vector<dshow::test::GrabberCall> seen = grabbed->Calls();
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ASSERT_GE(seen.size(), 20u);
    EXPECT_FALSE(mappings.empty()) << "no mapping of " << vivid->device.path;
    // The grabber lets each sample go at once, so a buffer is always left with the driver
    // and every frame is lent rather than copied.
    for (const dshow::test::GrabberCall& call : seen) {
        const auto address = reinterpret_cast<std::uintptr_t>(call.data);
        EXPECT_TRUE(std::any_of(mappings.begin(), mappings.end(),
                                [&](const auto& range) { return address >= range.first && address < range.second; }))
            << std::hex << address << " is not in a buffer of " << vivid->device.path;
    }
}

TEST(V4l2FilterOnVivid, StreamsThroughTheGraphAndComesBackAfterUnbindAndBind)
{
    std::optional<Vivid> vivid = FindVivid();
    if (!vivid)
        GTEST_SKIP() << "no vivid device; run this binary inside the test VM";
    ASSERT_TRUE(vivid->filter);
    IBaseFilter* camera = vivid->filter.Get();

    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera, u"Capture");
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    std::cout << vivid->device.card << ": " << count << " capabilities\n";
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const dshow::MediaType offered(*type);
        dshow::DeleteMediaTypeRecord(type);
        std::cout << "  " << dshow::SubtypeName(offered->subtype) << ' ' << caps.MaxOutputSize.cx << 'x'
                  << caps.MaxOutputSize.cy << " interval " << caps.MinFrameInterval << ".." << caps.MaxFrameInterval
                  << "\n";
    }

    CaptureGraph graph;
    ComPtr<FrameProbe> recorder(new FrameProbe(MEDIASUBTYPE_YUY2));
    BuildGrabberGraph(graph, camera, nullptr, 0, recorder.Get());
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(recorder->WaitForCount(60));
    ExpectAdvancing(recorder->Frames(), 0);

    ASSERT_TRUE(dshow::testing::UnbindVivid()) << "cannot unbind (not root?)";
    const std::optional<GraphEvent> lost = WaitForEvent(graph.events.Get(), EC_DEVICE_LOST);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->param2, 0);
    const std::size_t whileLost = recorder->Count();

    ASSERT_TRUE(dshow::testing::BindVivid());
    const std::optional<GraphEvent> back = WaitForEvent(graph.events.Get(), EC_DEVICE_LOST);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->param2, 1);
    EXPECT_TRUE(recorder->WaitForCount(whileLost + 10)) << "frames after the device came back";
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ExpectAdvancing(recorder->Frames(), whileLost);
}
