// The V4L2 capture filter against a real driver: the kernel's vivid webcam inside the test
// VM, found through the system device enumerator and run in a graph to the Sample Grabber.
// Skips when no vivid device is present.
#include "com/ComObject.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/v4l2/V4l2Enumerator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <mutex>

using namespace devicetest;
using namespace std::chrono_literals;

namespace {

constexpr REFERENCE_TIME k25Fps = 400000;
const char* const kDriverDir = "/sys/bus/platform/drivers/vivid/";

bool WriteDriverFile(const char* file, const char* text)
{
    std::ofstream out(std::string(kDriverDir) + file);
    out << text << std::flush;
    return bool(out);
}

class TimeRecorder final : public ComObject<ISampleGrabberCB> {
public:
    TimeRecorder() { times_.reserve(10000); }
    HRESULT SampleCB(double time, IMediaSample*) override
    {
        std::lock_guard guard(lock_);
        if (times_.size() < times_.capacity())
            times_.push_back(time);
        return S_OK;
    }
    HRESULT BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }
    std::vector<double> Times() const
    {
        std::lock_guard guard(lock_);
        return times_;
    }

private:
    mutable std::mutex lock_;
    std::vector<double> times_;
};

std::optional<GraphEvent> WaitForEvent(IMediaEventEx* events, LONG code, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        GraphEvent e{};
        if (events->GetEvent(&e.code, &e.param1, &e.param2, 100) != S_OK)
            continue;
        events->FreeEventParams(e.code, e.param1, e.param2);
        std::cout << "event " << e.code << " (" << e.param2 << ")\n";
        if (e.code == code)
            return e;
    }
    return std::nullopt;
}

// Waits until the recorder has seen `count` samples; the emulated machine may be slow.
bool WaitForFrames(const TimeRecorder& recorder, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (recorder.Times().size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    return recorder.Times().size() >= count;
}

void ExpectAdvancing(const std::vector<double>& times, std::size_t from)
{
    for (std::size_t i = from + 1; i < times.size(); ++i)
        ASSERT_GT(times[i], times[i - 1]) << "sample " << i;
}

} // namespace

TEST(V4l2FilterOnVivid, StreamsThroughTheGraphAndComesBackAfterUnbindAndBind)
{
    dshow::KernelV4l2Io io;
    std::optional<dshow::V4l2DeviceInfo> vivid;
    for (const auto& device : dshow::EnumerateV4l2Devices(io))
        if (device.driver == "vivid" && !vivid)
            vivid = device;
    if (!vivid)
        GTEST_SKIP() << "no vivid device; run this binary inside the test VM";

    ScopedEnvironment noVirtual("VIRTUAL_CAPTURE_DEVICES", "");
    const std::vector<ListedDevice> devices = ListDevices(CLSID_VideoInputDeviceCategory);
    const auto listed = std::find_if(devices.begin(), devices.end(),
                                     [&](const ListedDevice& d) { return d.friendlyName == vivid->card; });
    ASSERT_NE(listed, devices.end()) << "the enumerator lists the card \"" << vivid->card << '"';
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(listed->moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid()), S_OK);

    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    std::cout << listed->friendlyName << ": " << count << " capabilities\n";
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
    std::optional<dshow::MediaType> yuyv = FindStreamCaps(config.Get(), MEDIASUBTYPE_YUY2, 640, 480, k25Fps);
    ASSERT_TRUE(yuyv);
    ASSERT_EQ(config->SetFormat(&yuyv->Get()), S_OK);

    CaptureGraph graph;
    ComPtr<IBaseFilter> grabber, renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, grabber.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, renderer.PutVoid()), S_OK);
    ASSERT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
    ASSERT_EQ(graph.Add(grabber.Get(), u"Grabber"), S_OK);
    ASSERT_EQ(graph.Add(renderer.Get(), u"Null"), S_OK);
    ComPtr<TimeRecorder> recorder(new TimeRecorder());
    ASSERT_EQ(grabber.As<ISampleGrabber>()->SetCallback(recorder.Get(), 0), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                                      grabber.Get(), renderer.Get())));

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(WaitForFrames(*recorder, 60));
    ExpectAdvancing(recorder->Times(), 0);

    ASSERT_TRUE(WriteDriverFile("unbind", "vivid.0")) << "cannot unbind (not root?)";
    const std::optional<GraphEvent> lost = WaitForEvent(graph.events.Get(), EC_DEVICE_LOST, 10s);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->param2, 0);
    const std::size_t whileLost = recorder->Times().size();

    ASSERT_TRUE(WriteDriverFile("bind", "vivid.0"));
    const std::optional<GraphEvent> back = WaitForEvent(graph.events.Get(), EC_DEVICE_LOST, 20s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->param2, 1);
    EXPECT_TRUE(WaitForFrames(*recorder, whileLost + 10)) << "frames after the device came back";
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ExpectAdvancing(recorder->Times(), whileLost);
}
