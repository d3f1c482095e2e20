/*
 * Drives the V4L2 capture filter against a scripted driver, so that frame loss, unplugging, stalls
 * and pauses happen on cue and without hardware. A test usually connects the capture pin to a
 * probe or sink, scripts the driver's events, runs the graph, waits for a frame count or an event,
 * and then looks at the frames, the counters and the calls the driver saw. Frames are delivered on
 * the camera's own thread, so tests wait with a bound and reach the driver through io->With. The
 * scripted frames carry the low byte of their sequence number as their first byte, which is how
 * the tests recognise them.
 */
#include "support/Patience.h"
#include "dshow/devices/CaptureDeviceIds.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/ScriptedCameraGraph.h"
#include "dshow/devices/TestDeviceProviders.h"
#include "dshow/devices/v4l2/V4l2CameraProvider.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace devicetest;
using namespace std::chrono_literals;
using dshow::testing::StreamEvent;

namespace {

// A sink that keeps every sample it gets until told to let them go, as a filter with
// frames in flight does; it records where each picture lay and its first byte.
class HoldingSink final : public dshow::RendererFilter {
public:
    HoldingSink() : RendererFilter(MakeGuid("7B1E4C2A-90D3-4F65-8A17-3C5E2D9F0B41")) { held_.reserve(64); }

    // The reference keeps the buffer from being reused. bits is kept to see whose memory it lies
    // in, and firstByte is copied on arrival, so it stays readable whatever happens to the buffer.
    struct Held {
        ComPtr<IMediaSample> sample;
        const BYTE* bits;
        BYTE firstByte;
    };
    // The copy holds a reference to every sample, so it has to be gone before LetGo can really
    // free the buffers.
    std::vector<Held> Samples() const
    {
        std::lock_guard lock(lock_);
        return held_;
    }
    // Counts the samples held now, not all that ever came: after LetGo the count begins again at
    // 0. Returns false if the time runs out.
    bool WaitForCount(std::size_t count) const
    {
        std::unique_lock lock(lock_);
        return arrived_.wait_for(lock, testsupport::kHangGuard, [&] { return held_.size() >= count; });
    }
    void LetGo()
    {
        // Declared before the lock and so destroyed after it: the samples are released with lock_
        // free, and returning their buffers cannot block a frame that is arriving.
        std::vector<Held> going;
        std::lock_guard lock(lock_);
        going.swap(held_);
    }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return type.subtype == MEDIASUBTYPE_YUY2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* bits = nullptr;
        sample->GetPointer(&bits);
        {
            std::lock_guard lock(lock_);
            // A sample without a pointer is still kept, with 0 as its first byte.
            held_.push_back({ComPtr<IMediaSample>(sample), bits, bits ? bits[0] : BYTE{}});
        }
        arrived_.notify_all();
        return S_OK;
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::vector<Held> held_;
};

// Each test gets a new scripted camera, filter and graph, already joined by the base constructor,
// and uses its members directly.
class V4l2Filter : public ::testing::Test, public ScriptedCameraGraph {
};

} // namespace

TEST_F(V4l2Filter, OffersEveryFormatSizeAndFrameRateTheDriverReports)
{
    struct Expected {
        GUID subtype;
        int width;
        int height;
        REFERENCE_TIME fastest;
        REFERENCE_TIME slowest;
    };
    // Intervals are in units of 100 ns: 30 frames a second is 10,000,000 / 30 = 333333, and 15 is
    // 666667 when rounded up. The checks below allow a difference of 1 for the rounding. The rows
    // follow the order of the capability index.
    const Expected expected[] = {
        {MEDIASUBTYPE_YUY2, 320, 240, 333333, 666667},
        {MEDIASUBTYPE_YUY2, 640, 480, 333333, 666667},
        {MEDIASUBTYPE_MJPG, 1280, 720, 333333, 333333},
    };
    ComPtr<IAMStreamConfig> config = Config();
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    ASSERT_EQ(count, int(std::size(expected)));
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const dshow::MediaType offered(*type);
        // The caller owns the record GetStreamCaps hands out. The values are taken into `offered`
        // first, since the record is gone after this.
        dshow::DeleteMediaTypeRecord(type);
        const Expected& e = expected[i];
        EXPECT_EQ(offered->subtype, e.subtype) << i;
        EXPECT_EQ(offered.VideoBitmapHeader()->biWidth, e.width) << i;
        EXPECT_EQ(offered.VideoBitmapHeader()->biHeight, e.height) << i;
        EXPECT_NEAR(double(caps.MinFrameInterval), double(e.fastest), 1) << i;
        EXPECT_NEAR(double(caps.MaxFrameInterval), double(e.slowest), 1) << i;
        EXPECT_EQ(dshow::FrameIntervalOf(offered.Get()), e.fastest) << "30 fps by default";
        EXPECT_GT(offered.VideoBitmapHeader()->biSizeImage, 0u);
    }

    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    const dshow::MediaType initial(*current);
    dshow::DeleteMediaTypeRecord(current);
    // The pin starts on the 640 wide picture although capability 0 is 320x240, so the current
    // format is not simply the first entry of the list.
    EXPECT_EQ(initial->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(initial.VideoBitmapHeader()->biWidth, 640) << "640x480 is offered first";

    CAUUID pages{};
    ASSERT_EQ(filter.As<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], CLSID_VideoProcAmpPropertyPage);
    EXPECT_EQ(pages.pElems[1], CLSID_CameraControlPropertyPage);
    // GetPages allocates the array for the caller, so it is freed before the same struct is filled
    // again by the pin.
    CoTaskMemFree(pages.pElems);
    ASSERT_EQ(PinInterface<ISpecifyPropertyPages>(filter.Get(), u"Capture")->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], CLSID_StreamConfigPropertyPage);
    CoTaskMemFree(pages.pElems);
}

TEST_F(V4l2Filter, TheChosenFormatIsSetOnTheDriverWhenThePinConnects)
{
    // UNITS / 15 is 666666, the interval for 15 frames a second.
    std::optional<dshow::MediaType> type = FindStreamCaps(Config().Get(), MEDIASUBTYPE_YUY2, 320, 240, UNITS / 15);
    ASSERT_TRUE(type);
    ASSERT_EQ(Config()->SetFormat(&type->Get()), S_OK);
    // SetFormat on an unconnected pin only records the choice. VIDIOC_S_FMT follows when Render
    // connects the pin below.
    EXPECT_EQ(io->With([](auto& raw) { return raw.Count(VIDIOC_S_FMT); }), 0u) << "nothing reaches the driver yet";

    ComPtr<FrameProbe> probe(new FrameProbe(MEDIASUBTYPE_YUY2));
    ASSERT_EQ(graph.Add(probe.Get(), u"Probe"), S_OK);
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, filter.Get(), probe.Get()), S_OK);
    io->With([](auto& raw) {
        EXPECT_EQ(raw.LastSetFormat().fmt.pix.pixelformat, V4L2_PIX_FMT_YUYV);
        EXPECT_EQ(raw.LastSetFormat().fmt.pix.width, 320u);
        EXPECT_EQ(raw.LastSetFormat().fmt.pix.height, 240u);
        // The driver takes seconds per frame as a fraction, so the rate is the denominator over
        // the numerator: 1/15 gives 15.
        const v4l2_fract asked = raw.LastSetParm().parm.capture.timeperframe;
        EXPECT_NEAR(double(asked.denominator) / asked.numerator, 15.0, 0.001);
    });
}

TEST_F(V4l2Filter, StreamsTheDriversFramesAndCountsTheOnesItLost)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 640, 480);
    ASSERT_TRUE(probe);
    // Number 3 is missing, 7 is damaged, and two interruptions and a wakeup with no frame are
    // mixed in. What should come through is 0, 1, 2, 4, 5, 6, 8 and 9, which makes the eight
    // frames waited for below.
    std::vector<StreamEvent> script = Frames({0, 1, 2, 4, 5});
    script.push_back({StreamEvent::SpuriousWakeup});
    script.push_back({StreamEvent::Frame, 6});
    script.push_back({StreamEvent::DamagedFrame, 7});
    script.push_back({StreamEvent::PollInterrupted});
    script.push_back({StreamEvent::Frame, 8});
    script.push_back({StreamEvent::DqbufInterrupted, 9});
    Script(script);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(8));
    ASSERT_EQ(graph.control->Stop(), S_OK);

    const std::vector<ProbedFrame> frames = probe->Frames();
    std::vector<int> sequences;
    for (const ProbedFrame& frame : frames) {
        sequences.push_back(frame.firstByte);
        // YUY2 takes two bytes a pixel, so a full picture is 640 * 480 * 2 = 614400 bytes.
        EXPECT_EQ(frame.length, 640 * 480 * 2);
        EXPECT_TRUE(frame.timed);
    }
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9}));
    LONG dropped = 0, delivered = 0;
    ComPtr<IAMDroppedFrames> counters = PinInterface<IAMDroppedFrames>(filter.Get(), u"Capture");
    ASSERT_EQ(counters->GetNumDropped(&dropped), S_OK);
    ASSERT_EQ(counters->GetNumNotDropped(&delivered), S_OK);
    // The step from 2 to 4 counts one lost frame and the damaged buffer another. The interrupted
    // calls are tried again and count for nothing.
    EXPECT_EQ(dropped, 2) << "frame 3 never came and frame 7 was damaged";
    EXPECT_EQ(delivered, 8);
    for (const GraphEvent& e : DrainEvents(graph.events.Get()))
        EXPECT_NE(e.code, EC_ERRORABORT);
}

TEST_F(V4l2Filter, FramesInThePinsLayoutGoDownstreamInTheDriversBuffersWhileAnotherStaysWithTheDriver)
{
    std::optional<dshow::MediaType> type = FindStreamCaps(Config().Get(), MEDIASUBTYPE_YUY2, 320, 240, 0);
    ASSERT_TRUE(type);
    ASSERT_EQ(Config()->SetFormat(&type->Get()), S_OK);
    ComPtr<HoldingSink> sink(new HoldingSink);
    ASSERT_EQ(graph.Add(sink.Get(), u"Sink"), S_OK);
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, filter.Get(), sink.Get()), S_OK);
    // A picture that lies in the driver's buffer memory was lent downstream without a copy; any
    // other address means it was copied into the pool.
    auto inDriverMemory = [&](const BYTE* bits) { return io->With([&](auto& raw) { return raw.InBufferMemory(bits); }); };
    // Taken before Run, so the later differences count only the buffers queued while streaming.
    const std::size_t queuedBefore = io->With([](auto& raw) { return raw.Count(VIDIOC_QBUF); });

    // Four driver buffers and a sink that keeps everything: three frames are lent, then the
    // last buffer with the driver is only ever copied out of, into the pool's four buffers.
    Script(Frames({1, 2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(sink->WaitForCount(7));
    std::vector<bool> lent;
    std::vector<int> sequences;
    for (const HoldingSink::Held& held : sink->Samples()) {
        lent.push_back(inDriverMemory(held.bits));
        sequences.push_back(held.firstByte);
    }
    // Lending stops at three of the four driver buffers. Were the fourth lent too, the driver
    // would have nothing left to fill while the sink holds on to its samples.
    EXPECT_EQ(lent, (std::vector<bool>{true, true, true, false, false, false, false}));
    EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // Frames 1 to 3 stay out with the sink, so after the first four only the buffers of frames 4
    // to 7 are queued again: 4 + 4 = 8.
    EXPECT_EQ(io->With([](auto& raw) { return raw.Count(VIDIOC_QBUF); }) - queuedBefore, 4u + 4u)
        << "four buffers queued at the start, and the copied frames' one again each time";

    // Let go, the lent buffers return to the driver, and the next frame is lent again.
    sink->LetGo();
    // No wait is needed: giving up the last reference queues the buffer again before LetGo
    // returns, so the count is at 11 here.
    EXPECT_EQ(io->With([](auto& raw) { return raw.Count(VIDIOC_QBUF); }) - queuedBefore, 4u + 4u + 3u);
    Script(Frames({8}));
    // LetGo emptied the sink, so a count of 1 means that frame 8 has come.
    ASSERT_TRUE(sink->WaitForCount(1));
    EXPECT_TRUE(inDriverMemory(sink->Samples()[0].bits));
    EXPECT_EQ(sink->Samples()[0].firstByte, 8);
    ASSERT_EQ(graph.control->Stop(), S_OK);

    // A sample still held when streaming stops keeps its picture until it goes, in memory
    // of its own: the driver frees its buffers, and streaming starts again meanwhile.
    EXPECT_EQ(io->With([](auto& raw) { return raw.MappedBuffers(); }), 1u);
    EXPECT_EQ(io->With([](auto& raw) { return raw.AllocatedBuffers("/dev/video0"); }), 0u);
    // Reads the picture's memory as it is now, unlike firstByte, which was copied on arrival.
    EXPECT_EQ(sink->Samples()[0].bits[0], 8);
    Script(Frames({9}));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(sink->WaitForCount(2));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    // Frame 8 still has its picture after a second run on new buffers, so the two runs share no
    // memory.
    EXPECT_EQ(sink->Samples()[0].bits[0], 8);
    EXPECT_EQ(sink->Samples()[1].firstByte, 9);
    for (const GraphEvent& e : DrainEvents(graph.events.Get()))
        EXPECT_NE(e.code, EC_ERRORABORT);
    sink->LetGo();
    // The old mapping lasts as long as the sample that uses it, and goes with its last reference.
    EXPECT_EQ(io->With([](auto& raw) { return raw.MappedBuffers(); }), 0u);
    // Frames copied because buffers ran short were still delivered, so none of them counts as
    // dropped.
    EXPECT_EQ(Counts().first, 0);
}

TEST_F(V4l2Filter, MjpegFramesPassAsTheyComeInBuffersOfTheDriversSize)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_MJPG, 1280, 720);
    ASSERT_TRUE(probe);
    // The allocator is not reachable through the pin's COM interfaces used here, so the test casts
    // to the filter's own pin class.
    auto* pin = dynamic_cast<dshow::OutputPin*>(filter->Pin(0));
    ASSERT_TRUE(pin && pin->Pool());
    ALLOCATOR_PROPERTIES pool{};
    ASSERT_EQ(pin->Pool()->GetProperties(&pool), S_OK);
    // The length of a compressed picture does not follow from its width and height, so the pool
    // has to take its buffer size from the driver's sizeImage.
    EXPECT_EQ(static_cast<std::uint32_t>(pool.cbBuffer), filter->Camera().Format().sizeImage);
    Script(Frames({0, 1, 2}));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(3));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    const std::uint32_t bytesUsed = filter->Camera().Format().sizeImage;
    ASSERT_GT(bytesUsed, 0u);
    for (const ProbedFrame& frame : probe->Frames())
        EXPECT_EQ(std::uint32_t(frame.length), bytesUsed);
}

TEST_F(V4l2Filter, ADeviceThatGoesAwayIsReportedAndStreamsAgainWithItsSettingsWhenItReturns)
{
    ComPtr<IAMVideoProcAmp> amplifier = filter.As<IAMVideoProcAmp>();
    // A value other than the default of 128, set before the unplugging, so that finding it on the
    // returned device proves it was written again.
    ASSERT_EQ(amplifier->Set(VideoProcAmp_Brightness, 200, VideoProcAmp_Flags_Manual), S_OK);
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    std::vector<StreamEvent> script = Frames({0, 1, 2});
    script.push_back({StreamEvent::Unplug});
    Script(script);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    const std::optional<GraphEvent> lost = WaitForEvent(EC_DEVICE_LOST);
    ASSERT_TRUE(lost);
    // param2 is 0 when the device has gone and 1 when it is back; param1 names the filter by its
    // IUnknown.
    EXPECT_EQ(lost->param2, 0);
    EXPECT_EQ(lost->param1, reinterpret_cast<LONG_PTR>(filter.As<IUnknown>().Get()));
    EXPECT_EQ(probe->Count(), 3u);

    // Replugging and scripting share one With call and so one lock: the camera's thread cannot
    // find the device back before its frames are there.
    io->With([](auto& raw) {
        raw.Replug("/dev/video0");
        raw.Script(Frames({10, 11, 12}));
    });
    const std::optional<GraphEvent> back = WaitForEvent(EC_DEVICE_LOST);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->param2, 1);
    // The probe's count goes on across the loss: three frames before it and three after.
    ASSERT_TRUE(probe->WaitForCount(6)) << "streaming resumes after the reopen";
    ASSERT_EQ(graph.control->Stop(), S_OK);
    EXPECT_EQ(probe->Frames().back().firstByte, 12);
    EXPECT_EQ(io->With([](auto& raw) { return raw.ControlValue("/dev/video0", V4L2_CID_BRIGHTNESS); }), 200)
        << "the returned device gets the settings back";
    // WaitForEvent keeps the events it passes over in `seen`, so this covers the ones skipped
    // while waiting for the loss and the return.
    for (const GraphEvent& e : seen)
        EXPECT_NE(e.code, EC_ERRORABORT);
}

TEST_F(V4l2Filter, AGraphRunAgainWhileTheDeviceIsGoneWaitsForIt)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    std::vector<StreamEvent> script = Frames({0, 1});
    script.push_back({StreamEvent::Unplug});
    Script(script);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(WaitForEvent(EC_DEVICE_LOST));

    // What an application does on the loss: stop, then run again at once.
    ASSERT_EQ(graph.control->Stop(), S_OK);
    // The number of times the filter has asked for the list of device nodes, which shows that it
    // is looking for the camera.
    const auto listings = [&] { return io->With([](auto& raw) { return raw.NodeListings(); }); };
    const std::size_t before = listings();
    // Run has to succeed with no device present, and the search then goes on in the background.
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // The run goes on without the device, looking for it again and again.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return listings() >= before + 2; }));
    io->With([](auto& raw) {
        raw.Replug("/dev/video0");
        raw.Script(Frames({10, 11}));
    });
    const std::optional<GraphEvent> back = WaitForEvent(EC_DEVICE_LOST);
    ASSERT_TRUE(back);
    // The next event with this code has to be the return. A second report of the loss from the new
    // run would show up here as param2 0.
    EXPECT_EQ(back->param2, 1) << "one loss, reported once";
    // Two frames from before the loss and two from after it.
    ASSERT_TRUE(probe->WaitForCount(4));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    for (const GraphEvent& e : seen)
        EXPECT_NE(e.code, EC_ERRORABORT);
}

// An idle device is waited on until a frame comes, it stalls or the graph stops: no short
// polling slices, and Stop does not wait for the device (how promptly it returns is
// bench/StopBench's to measure).
TEST_F(V4l2Filter, AnIdleDeviceIsWaitedOnUntilAFrameAStallOrAStop)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    // Looks at the timeouts the filter passes to Poll and not at the time spent: the shared io
    // returns from an idle poll after 10 ms at most.
    const auto longestPoll = [&] { return io->With([](auto& raw) { return raw.LongestPollMs(); }); };
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // The value stays 0 until the streaming thread has polled, so the check below must not come
    // earlier.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return longestPoll() != 0; }));
    EXPECT_GE(longestPoll(), 1000);
    testsupport::MustReturn("Stop", [&] { EXPECT_EQ(graph.control->Stop(), S_OK); });
}

// Frames are stamped with the time the driver captured them, not the time they arrive.
TEST_F(V4l2Filter, FramesCarryTheTimeTheDriverCapturedThem)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    struct Captured {
        std::uint32_t sequence;
        std::int64_t beforeDequeue; // ms
    };
    // The ages differ widely, 5, 500 and 30 ms, so taking one fixed delay off the arrival time
    // would not pass.
    const Captured captured[] = {{0, 5}, {1, 500}, {2, 30}};
    std::vector<StreamEvent> script{{StreamEvent::Silence, 0, 1000}}; // the run goes on a while first
    for (const Captured& c : captured) {
        // The silence is as long as the frame's age, so no frame was captured before the one ahead
        // of it was dequeued. Frame 1 waits 500 ms and is 500 ms old, so its capture falls where
        // that silence began.
        script.push_back({StreamEvent::Silence, 0, c.beforeDequeue}); // as long as the frame waits
        script.push_back({StreamEvent::Frame, c.sequence, c.beforeDequeue});
    }
    Script(script);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(3));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    const std::vector<ProbedFrame> frames = probe->Frames();
    ASSERT_EQ(frames.size(), 3u);
    // Milliseconds become 100 ns units by a factor of 10,000: frame 1 has to start at least
    // 5,000,000 units before it arrived. Only the lower bound is checked, as delivery may add time
    // of its own.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].timed);
        // At least as long before its arrival as the driver had it before it was dequeued.
        EXPECT_GE(frames[i].arrivedStreamTime - frames[i].start, captured[i].beforeDequeue * 10'000) << "frame " << i;
    }
}

// A driver keeps streaming while the graph pauses, numbering on: what it captured then is
// not passed on when the graph runs again, the frames it could not keep are not counted as
// dropped, and a pause is no stall.
TEST_F(V4l2Filter, FramesCapturedWhileTheGraphPausedAreNeitherPassedOnNorCountedAsDropped)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    // Frames pass the probe until `count` have come; the last stays in it, so that the
    // camera's thread is not waiting on a driver the script has nothing more for (in the
    // script's time, a stall at once) while the test pauses the graph or reads the counts.
    const auto receiveHoldingTheLast = [&](std::size_t count) {
        // The count takes in the frame being held, so the test returns with that frame still in
        // the probe. An earlier frame is let through and the next one awaited; false means that
        // none came.
        while (probe->WaitUntilHeld()) {
            if (probe->Count() >= count)
                return true;
            probe->LetThrough();
        }
        return false;
    };
    // Shut before Run, so that even the first frame is caught.
    probe->Shut();
    Script(Frames({0, 1}));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(receiveHoldingTheLast(2));
    struct Pause {
        const char* what;
        std::vector<StreamEvent> afterwards; // what the driver has when the graph runs again
        std::vector<int> passedOn;
    };
    // A frame's third number is its age in ms. After a pause of 10,000 ms, ages 9000 and 8960 mean
    // captured 1000 and 1040 ms into the pause, so frames 2 and 3 are left out. The jumps from 3
    // to 300 and from 301 to 600 must not count as losses. The first byte shows 300 as 44, 301 as
    // 45, 600 as 88 and 601 as 89.
    const Pause pauses[] = {
        {"the driver kept the first frames of the pause",
         {{StreamEvent::Frame, 2, 9000}, {StreamEvent::Frame, 3, 8960}, {StreamEvent::Frame, 300, 0},
          {StreamEvent::Frame, 301, 0}},
         {300 % 256, 301 % 256}},
        {"the driver has nothing ready at once",
         {{StreamEvent::Silence, 0, 100}, {StreamEvent::Frame, 600, 0}, {StreamEvent::Frame, 601, 0}},
         {600 % 256, 601 % 256}},
    };
    std::vector<int> expected{0, 1};
    for (const Pause& pause : pauses) {
        SCOPED_TRACE(pause.what);
        ASSERT_EQ(graph.control->Pause(), S_OK);
        probe->Open(); // the camera's thread goes on to wait for the graph to run
        // The script's clock moves on before the new frames are scripted, so their ages count back
        // from the end of the pause.
        io->With([](auto& raw) { raw.Advance(10'000); });
        Script(pause.afterwards);
        // Shut again before Run, or the first frames after the pause could slip past and leave
        // nothing to hold.
        probe->Shut();
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        expected.insert(expected.end(), pause.passedOn.begin(), pause.passedOn.end());
        // The probe counts from the start of the test: 4 frames after the first pause and 6 after
        // the second.
        ASSERT_TRUE(receiveHoldingTheLast(expected.size()));
    }
    EXPECT_EQ(Counts().first, 0);
    // One start of streaming in the whole test: the driver streamed on through both pauses, and 10
    // seconds without a dequeue were not taken for a stall.
    EXPECT_EQ(io->With([](auto& raw) { return raw.Count(VIDIOC_STREAMON); }), 1u) << "no reopen";
    // Frees the camera's thread from the probe first, so that Stop does not have to wait for a
    // delivery that is being held.
    probe->Open();
    ASSERT_EQ(graph.control->Stop(), S_OK);
    std::vector<int> sequences;
    for (const ProbedFrame& frame : probe->Frames())
        sequences.push_back(frame.firstByte);
    EXPECT_EQ(sequences, expected);
}

TEST_F(V4l2Filter, AStalledDeviceIsReopenedAndStreamingGoesOn)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    std::vector<StreamEvent> script = Frames({0, 1});
    // Five seconds in the script's time, long enough for the filter to take the device for
    // stalled; the test itself does not wait that long.
    script.push_back({StreamEvent::Silence, 0, 5000});
    for (const StreamEvent& e : Frames({2, 3}))
        script.push_back(e);
    Script(script);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(4));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    // One start for the run and at least one more for the reopening. The exact number is left
    // open.
    EXPECT_GE(io->With([](auto& raw) { return raw.Count(VIDIOC_STREAMON); }), 2u);
    for (const GraphEvent& e : DrainEvents(graph.events.Get()))
        EXPECT_NE(e.code, EC_DEVICE_LOST) << "a stall is no lost device";
}

TEST_F(V4l2Filter, PictureAndCameraControlsMapOntoTheDriversControls)
{
    ComPtr<IAMVideoProcAmp> amplifier = filter.As<IAMVideoProcAmp>();
    ComPtr<IAMCameraControl> camera = filter.As<IAMCameraControl>();
    ASSERT_TRUE(amplifier && camera);
    LONG min = 0, max = 0, step = 0, defaultValue = 0, flags = 0, value = 0;
    ASSERT_EQ(amplifier->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &defaultValue, &flags), S_OK);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 255);
    EXPECT_EQ(defaultValue, 128);
    // This webcam has no automatic brightness, so only the manual flag is offered. Gain, further
    // down, has an automatic control and offers both.
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
    ASSERT_EQ(amplifier->Set(VideoProcAmp_Brightness, 77, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(io->With([](auto& raw) { return raw.ControlValue("/dev/video0", V4L2_CID_BRIGHTNESS); }), 77);
    ASSERT_EQ(amplifier->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 77);

    ASSERT_EQ(amplifier->GetRange(VideoProcAmp_Gain, &min, &max, &step, &defaultValue, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual | VideoProcAmp_Flags_Auto);
    ASSERT_EQ(amplifier->Get(VideoProcAmp_Gain, &value, &flags), S_OK);
    // The current mode is read from the driver, where automatic gain is switched on.
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);

    // One call writes two driver controls: the value goes through unchanged as 500, and the manual
    // flag switches the automatic exposure off.
    ASSERT_EQ(camera->Set(CameraControl_Exposure, 500, CameraControl_Flags_Manual), S_OK);
    io->With([](auto& raw) {
        EXPECT_EQ(raw.ControlValue("/dev/video0", V4L2_CID_EXPOSURE_ABSOLUTE), 500);
        EXPECT_EQ(raw.ControlValue("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    });

    // Offered by neither the driver (hue; sharpness is disabled) nor the interface (roll).
    EXPECT_EQ(amplifier->Get(VideoProcAmp_Hue, &value, &flags), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(amplifier->GetRange(VideoProcAmp_Sharpness, &min, &max, &step, &defaultValue, &flags),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(camera->Set(CameraControl_Roll, 1, CameraControl_Flags_Manual), E_PROP_ID_UNSUPPORTED);
}

// A webcam with every picture and camera control the pages know, and the driver's
// automatic modes for brightness, hue, white balance, gain, exposure and focus.
TEST(V4l2FilterPages, TheDriversControlsAreOnThePagesAndTheEditsReachTheDriver)
{
    auto io = std::make_shared<SharedScriptedV4l2Io>();
    dshow::testing::ScriptedDevice device = ScriptedCamera();
    // A row gives the control, its minimum, maximum and step, and then its default and current
    // values, which are equal in all rows. The list replaces the webcam's own controls and has to
    // be in place before the device is added.
    device.controls = {
        {V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 128},
        {V4L2_CID_AUTOBRIGHTNESS, 0, 1, 1, 0, 0},
        {V4L2_CID_CONTRAST, 0, 95, 1, 32, 32},
        {V4L2_CID_HUE, -180, 180, 1, 0, 0},
        {V4L2_CID_HUE_AUTO, 0, 1, 1, 0, 0},
        {V4L2_CID_SATURATION, 0, 100, 1, 64, 64},
        {V4L2_CID_SHARPNESS, 0, 7, 1, 3, 3},
        {V4L2_CID_GAMMA, 72, 500, 1, 100, 100},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600, 4600},
        {V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, 1},
        {V4L2_CID_BACKLIGHT_COMPENSATION, 0, 2, 1, 1, 1},
        {V4L2_CID_GAIN, 0, 100, 1, 10, 10},
        {V4L2_CID_AUTOGAIN, 0, 1, 1, 1, 1},
        {V4L2_CID_PAN_ABSOLUTE, -36000, 36000, 3600, 0, 0},
        {V4L2_CID_TILT_ABSOLUTE, -36000, 36000, 3600, 0, 0},
        {V4L2_CID_ZOOM_ABSOLUTE, 1, 10, 1, 1, 1},
        {V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250, 250},
        {V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_APERTURE_PRIORITY},
        {V4L2_CID_FOCUS_ABSOLUTE, 0, 250, 5, 0, 0},
        {V4L2_CID_FOCUS_AUTO, 0, 1, 1, 1, 1},
    };
    io->With([&](auto& raw) { raw.AddDevice(device); });
    ComPtr<dshow::V4l2CaptureFilter> filter;
    ASSERT_EQ(dshow::V4l2CaptureFilter::Create(io, "/dev/video0", &filter), S_OK);
    IBaseFilter* camera = filter.Get();

    // With no edits given, the dialog is only shown and the request describes its pages and
    // fields.
    const winapi::DialogRequest shown = ShowPropertyFrame(camera);
    EXPECT_EQ(shown.pages, (std::vector<std::string>{"Video Proc Amp", "Camera Control"}));
    // automatic is -1 for a control without an automatic mode, 0 when the mode is off and 1 when
    // it is on: Contrast has none, Brightness has it off and Gain has it on.
    struct Expected {
        int page;
        const char* name;
        int value;
        int automatic;
    };
    const Expected expected[] = {
        {0, "Brightness", 128, 0}, {0, "Contrast", 32, -1}, {0, "Hue", 0, 0}, {0, "Saturation", 64, -1},
        {0, "Sharpness", 3, -1}, {0, "Gamma", 100, -1}, {0, "White Balance", 4600, 1}, {0, "Backlight Comp", 1, -1},
        {0, "Gain", 10, 1}, {1, "Pan", 0, -1}, {1, "Tilt", 0, -1}, {1, "Zoom", 1, -1}, {1, "Exposure", 250, 1},
        {1, "Focus", 0, 1},
    };
    // Has to hold before the loop, which indexes the shown fields by the rows of the table.
    ASSERT_EQ(shown.fields.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const winapi::DialogField& field = shown.fields[i];
        EXPECT_EQ(field.page, expected[i].page) << expected[i].name;
        EXPECT_EQ(field.name, expected[i].name);
        EXPECT_EQ(field.value, expected[i].value) << expected[i].name;
        EXPECT_EQ(field.automatic, expected[i].automatic) << expected[i].name;
    }
    // Field 6 is White Balance, whose range has to come from the driver's 2800 to 6500.
    EXPECT_EQ(shown.fields[6].minimum, 2800);
    EXPECT_EQ(shown.fields[6].maximum, 6500);

    // Two button presses in one dialog: Apply commits the brightness, then Ok commits the rest.
    // Automatic modes are switched off before their values are set. Focus is named once with its
    // page in front and once without.
    ShowPropertyFrame(camera, {{testsupport::DialogButton::Apply, {testsupport::SetValue("Brightness", 200)}},
                                     {testsupport::DialogButton::Ok,
                                      {testsupport::SetAutomatic("Gain", false), testsupport::SetValue("Gain", 40),
                                       testsupport::SetAutomatic("White Balance", false),
                                       testsupport::SetValue("White Balance", 3200), testsupport::SetValue("Zoom", 5),
                                       testsupport::SetAutomatic("Camera Control/Focus", false),
                                       testsupport::SetValue("Focus", 125), testsupport::SetAutomatic("Exposure", false),
                                       testsupport::SetValue("Exposure", 500)}}});
    io->With([](auto& raw) {
        // The last two rows were not edited and have to keep their values, which shows that Ok
        // leaves untouched controls alone. Switching exposure to manual appears as a mode and not
        // as 0.
        const struct {
            uint32_t id;
            int32_t value;
        } driver[] = {
            {V4L2_CID_BRIGHTNESS, 200},
            {V4L2_CID_AUTOGAIN, 0},
            {V4L2_CID_GAIN, 40},
            {V4L2_CID_AUTO_WHITE_BALANCE, 0},
            {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3200},
            {V4L2_CID_ZOOM_ABSOLUTE, 5},
            {V4L2_CID_FOCUS_AUTO, 0},
            {V4L2_CID_FOCUS_ABSOLUTE, 125},
            {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
            {V4L2_CID_EXPOSURE_ABSOLUTE, 500},
            {V4L2_CID_CONTRAST, 32},
            {V4L2_CID_HUE_AUTO, 0},
        };
        for (const auto& control : driver)
            EXPECT_EQ(raw.ControlValue("/dev/video0", control.id), control.value) << std::hex << control.id;
    });

    // Back to automatic exposure: the manual value stays as it was.
    ShowPropertyFrame(camera, {{testsupport::DialogButton::Ok, {testsupport::SetAutomatic("Exposure", true)}}});
    io->With([](auto& raw) {
        // The automatic mode returns as aperture priority, the one this device started with.
        EXPECT_EQ(raw.ControlValue("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_APERTURE_PRIORITY);
        EXPECT_EQ(raw.ControlValue("/dev/video0", V4L2_CID_EXPOSURE_ABSOLUTE), 500);
    });
}

TEST(V4l2CameraProvider, ListsCaptureNodesByCardNameInBusOrderAndBindsTheirFilters)
{
    auto io = std::make_shared<SharedScriptedV4l2Io>();
    // Rear Cam has the lower node number and is added first, but its bus address ends in 9 against
    // 2. Front Cam coming first below therefore shows that neither the node number nor the order
    // of adding decides.
    io->With([](auto& raw) {
        raw.AddDevice(ScriptedCamera("/dev/video0", "Rear Cam", "usb-0000:00:14.0-9"));
        raw.AddDevice(ScriptedCamera("/dev/video2", "Front Cam", "usb-0000:00:14.0-2"));
    });
    // Replaces the category's providers, so the machine's own cameras cannot appear in the list of
    // two.
    ScopedDeviceProviders providers(CLSID_VideoInputDeviceCategory, {std::make_shared<dshow::V4l2CameraProvider>(io)});
    const std::vector<ListedDevice> devices = ListDevices(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].friendlyName, "Front Cam");
    EXPECT_EQ(devices[1].friendlyName, "Rear Cam");

    ComPtr<IBaseFilter> filter;
    // Binds the second entry, so a moniker that always opened the first device's node would still
    // pass here; the check is on the kind of filter and its pin.
    ASSERT_EQ(devices[1].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_V4l2CaptureFilter);
    EXPECT_TRUE(PinNamed(filter.Get(), u"Capture"));

    // The moniker was made while Front Cam was present and outlives it. Binding has to look at the
    // device again and fail, not hand out a filter for a camera that is gone.
    io->With([](auto& raw) { raw.Unplug("/dev/video2"); });
    ComPtr<IBaseFilter> gone;
    EXPECT_TRUE(FAILED(devices[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, gone.PutVoid())));
}
