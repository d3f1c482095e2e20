// Frames a USB camera sends damaged (cut short, with bytes lost, or flagged with the error
// bit) through the camera filter and, for MJPEG, the MJPEG decoder: each one is dropped
// and counted, no picture reaches the grabber half-decoded, and streaming goes on.
#include "uvc/CameraPictureCheck.h"
#include "uvc/UvcControlFixture.h"

#include "com/ComObject.h"
#include "dshow/devices/DeviceTestSupport.h"

#include <mutex>

namespace uvctest {
namespace {

using namespace std::chrono_literals;

// Checks every picture the grabber passes.
class CheckingGrabber final : public ComObject<ISampleGrabberCB> {
public:
    CheckingGrabber(int width, int height) : width_(width), height_(height) {}
    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double, BYTE* buffer, LONG) override
    {
        const CheckedPicture picture = check_.Check(buffer, width_, height_);
        std::lock_guard guard(lock_);
        pictures_.push_back(picture);
        return S_OK;
    }
    std::vector<CheckedPicture> Pictures() const
    {
        std::lock_guard guard(lock_);
        return pictures_;
    }
    // Waits until a frame numbered `number` or later has passed.
    bool WaitForFrame(std::uint32_t number, std::chrono::seconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const CheckedPicture& picture : Pictures())
                if (picture.frame && *picture.frame >= number)
                    return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

private:
    const int width_, height_;
    CameraPictureCheck check_;
    mutable std::mutex lock_;
    std::vector<CheckedPicture> pictures_;
};

struct Damage {
    const char* fault;
    GUID subtype;
    int width, height;
};

class DamagedFrames : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFrames, AreDroppedCountedAndNeverShown)
{
    EmulatedCamera* camera = TheCamera();
    if (!camera)
        GTEST_SKIP() << "the emulated USB camera needs the test VM";
    const Damage& damage = GetParam();
    ComPtr<IBaseFilter> source = devicetest::BindVideoDevice(EmulatedCamera::kName);
    ASSERT_TRUE(source);
    ComPtr<IAMStreamConfig> config = devicetest::PinInterface<IAMStreamConfig>(source.Get(), u"Capture");
    std::optional<dshow::MediaType> format =
        devicetest::FindStreamCaps(config.Get(), damage.subtype, damage.width, damage.height);
    ASSERT_TRUE(format);
    ASSERT_EQ(config->SetFormat(&format->Get()), S_OK);

    devicetest::CaptureGraph graph;
    ComPtr<IBaseFilter> grabber, sink;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, grabber.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, sink.PutVoid()), S_OK);
    AM_MEDIA_TYPE rgb{};
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    ASSERT_EQ(grabber.As<ISampleGrabber>()->SetMediaType(&rgb), S_OK);
    ComPtr<CheckingGrabber> checker(new CheckingGrabber(damage.width, damage.height));
    ASSERT_EQ(grabber.As<ISampleGrabber>()->SetCallback(checker.Get(), 1), S_OK);
    ASSERT_EQ(graph.Add(source.Get(), u"Camera"), S_OK);
    ASSERT_EQ(graph.Add(grabber.Get(), u"Grabber"), S_OK);
    ASSERT_EQ(graph.Add(sink.Get(), u"Sink"), S_OK);
    ASSERT_TRUE(SUCCEEDED(
        graph.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(), grabber.Get(), sink.Get())));

    // Slow enough for the emulated machine to take every frame: each damaged one reaches
    // the camera filter and the decoder rather than being lost for want of a buffer. A
    // frame lost at this pace leaves a gap short of what the filter takes for a stall.
    camera->Send("interval 350");
    struct Restore {
        EmulatedCamera* camera;
        ~Restore() { camera->Send("interval 0"); }
    } restore{camera};
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(checker->WaitForFrame(0, 60s));
    const std::uint32_t first = *checker->Pictures().front().frame;
    auto damagedFrames = [&] {
        std::map<std::uint32_t, std::string> frames = camera->DamagedFrames();
        std::erase_if(frames, [](const auto& frame) { return frame.second == "stall"; }); // held back, not damaged
        return frames;
    };
    const std::size_t damagedBefore = damagedFrames().size();
    camera->Send(std::string(damage.fault) + " 1");
    // Streaming goes on: frames well after the damaged ones arrive.
    const bool goesOn = checker->WaitForFrame(first + 20, 90s);
    ComPtr<IAMDroppedFrames> counters = devicetest::PinInterface<IAMDroppedFrames>(source.Get(), u"Capture");
    LONG dropped = -1;
    ASSERT_EQ(counters->GetNumDropped(&dropped), S_OK);
    ASSERT_EQ(graph.control->Stop(), S_OK);
    EXPECT_TRUE(goesOn);

    std::map<std::uint32_t, std::string> damaged = damagedFrames();
    ASSERT_EQ(damaged.size(), damagedBefore + 1) << "the camera sent the damaged frames";
    const std::vector<CheckedPicture> pictures = checker->Pictures();
    long missing = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(pictures[i].frame) << "picture " << i << " carries no readable frame number";
        const std::uint32_t frame = *pictures[i].frame;
        EXPECT_LE(pictures[i].difference, CameraPictureCheck::kMostDifference) << "frame " << frame << " is not whole";
        EXPECT_EQ(damaged.count(frame), 0u) << "frame " << frame << " was sent damaged (" << damaged[frame]
                                            << ") yet shown";
        if (i > 0) {
            ASSERT_GT(frame, *pictures[i - 1].frame);
            missing += long(frame - *pictures[i - 1].frame) - 1;
        }
    }
    EXPECT_LE(missing, dropped) << "frames missing that nothing counted as dropped";
    std::cout << damage.fault << ": " << pictures.size() << " pictures, frames " << first << ".."
              << *pictures.back().frame << ", " << missing << " missing, " << dropped << " dropped\n";
}

INSTANTIATE_TEST_SUITE_P(OnTheEmulatedCamera, DamagedFrames,
                         ::testing::Values(Damage{"cut", MEDIASUBTYPE_MJPG, 1280, 720},
                                           Damage{"corrupt", MEDIASUBTYPE_MJPG, 1280, 720},
                                           Damage{"error", MEDIASUBTYPE_MJPG, 1280, 720},
                                           Damage{"cut", MEDIASUBTYPE_YUY2, 640, 480},
                                           Damage{"error", MEDIASUBTYPE_YUY2, 640, 480}),
                         [](const auto& info) {
                             return std::string(info.param.fault) +
                                    (info.param.subtype == MEDIASUBTYPE_MJPG ? "Mjpeg" : "Yuyv");
                         });

} // namespace
} // namespace uvctest

namespace uvctest {
namespace {

// A camera that sends nothing for a few seconds is taken for stalled and opened again,
// as often as it stays silent; it is not lost, and its frames come again after the stall.
// (A stall is no damaged frame: the camera records the frame it held back.)
TEST_F(OnTheEmulatedCamera, AStallIsRiddenOutWithoutLosingTheCamera)
{
    ChooseCamera();
    const int mode = ModeIndex(uvccamera::FrameSizes()[3]); // YUYV 320x240: every frame taken
    ASSERT_GE(mode, 0);
    ASSERT_TRUE(cap->SetVCapMode(mode));
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(GrabFrames(2));
    camera->Send("stall 3");
    std::optional<std::uint32_t> heldBack;
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& [frame, fault] : camera->DamagedFrames())
                if (fault == "stall")
                    heldBack = frame;
            return heldBack.has_value();
        },
        30000));
    // Frames from the one the stall held back on.
    ASSERT_TRUE(GrabUntil([&] { return grabs.back().picture.frame >= heldBack; })) << "no frame after the stall";
    for (std::size_t i = 1; i < grabs.size(); ++i) {
        ASSERT_TRUE(grabs[i].picture.frame);
        EXPECT_GT(*grabs[i].picture.frame, *grabs[i - 1].picture.frame);
    }
    EXPECT_EQ(devicesLost, 0);
    EXPECT_TRUE(cap->Previewing);
}

} // namespace
} // namespace uvctest
