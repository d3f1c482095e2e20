// What the capture filter makes of a driver that fails: a failure while the stream starts
// fails the graph's start with the driver's error (the control shows it in its box); one
// while it streams ends streaming with EC_ERRORABORT and that error, once; a device that
// goes away is EC_DEVICE_LOST, and again when it returns, wherever it returns; pictures
// the driver spoils are dropped and counted. In every case Stop returns and nothing spins.
#include "dshow/devices/ScriptedCameraGraph.h"

#include <gtest/gtest.h>

#include <functional>

using namespace devicetest;
using namespace std::chrono_literals;
using dshow::testing::ScriptedV4l2Io;
using dshow::testing::StreamEvent;

namespace {

struct Expected {
    HRESULT run;                              // what the graph's Run answers
    std::vector<std::pair<LONG, LONG_PTR>> events; // EC_ERRORABORT and EC_DEVICE_LOST, in order
    std::vector<int> passedOn;                // the frames' first bytes (their sequence numbers)
    LONG dropped;
};

struct Case {
    const char* what;
    std::function<void(ScriptedV4l2Io&)> arrange; // before the graph runs
    std::vector<StreamEvent> script;
    Expected expected;
    // When the device is lost: what happens next (the camera comes back, maybe elsewhere).
    std::function<void(ScriptedCameraGraph&)> whenLost = {};
};

StreamEvent Sized(std::uint32_t sequence, std::uint32_t bytes) { return {StreamEvent::Frame, sequence, 0, bytes}; }

std::vector<StreamEvent> Then(std::vector<StreamEvent> first, const std::vector<StreamEvent>& next)
{
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

std::vector<std::pair<LONG, LONG_PTR>> Reported(const std::vector<GraphEvent>& seen)
{
    std::vector<std::pair<LONG, LONG_PTR>> reported;
    for (const GraphEvent& e : seen)
        if (e.code == EC_ERRORABORT)
            reported.emplace_back(e.code, e.param1);
        else if (e.code == EC_DEVICE_LOST)
            reported.emplace_back(e.code, e.param2);
    return reported;
}

constexpr int kQbufsAtStart = 4;
constexpr std::size_t kFrameBytes = 320 * 240 * 2;

void RunCase(const Case& c)
{
    ScriptedCameraGraph rig;
    ComPtr<FrameProbe> probe = rig.Connect(MEDIASUBTYPE_YUY2, 320, 240);
    ASSERT_TRUE(probe);
    rig.io->With([&](auto& io) {
        if (c.arrange)
            c.arrange(io);
        io.Script(c.script);
    });
    const HRESULT ran = rig.graph.control->Run();
    EXPECT_EQ(ran, c.expected.run);
    for (const auto& [code, param] : c.expected.events) {
        ASSERT_TRUE(rig.WaitForEvent(code)) << "event " << code;
        if (code == EC_DEVICE_LOST && param == 0 && c.whenLost)
            c.whenLost(rig);
    }
    ASSERT_TRUE(probe->WaitForCount(c.expected.passedOn.size()));

    // Nothing spins: once told, the stream is over or waits for its device.
    const auto calls = [&] { return rig.io->With([](auto& io) { return io.Calls(); }); };
    if (!c.expected.events.empty() && c.expected.events.back().second != 1) {
        const std::size_t told = calls();
        EXPECT_TRUE(testsupport::HoldsThroughout([&] { return calls() <= told + 8; }, 300ms))
            << "calls on the device while there is nothing to do";
    }
    ASSERT_EQ(rig.graph.control->Stop(), S_OK);
    for (const GraphEvent& e : DrainEvents(rig.graph.events.Get()))
        rig.seen.push_back(e);
    EXPECT_EQ(Reported(rig.seen), c.expected.events);

    std::vector<int> passedOn;
    REFERENCE_TIME previousStart = 0;
    for (const ProbedFrame& frame : probe->Frames()) {
        passedOn.push_back(frame.firstByte);
        EXPECT_TRUE(frame.timed);
        EXPECT_GE(frame.start, previousStart) << "frame " << int(frame.firstByte) << " stamped before the one before";
        previousStart = frame.start;
    }
    EXPECT_EQ(passedOn, c.expected.passedOn);
    EXPECT_EQ(rig.Counts().first, c.expected.dropped);
    EXPECT_EQ(rig.io->With([](auto& io) { return io.MappedBuffers(); }), 0u) << "every mapping undone";
}

TEST(V4l2DriverFailure, EachFailureIsToldAsItHappensAndNothingSpins)
{
    const HRESULT eio = HRESULT_FROM_ERRNO(EIO);
    const HRESULT einval = HRESULT_FROM_ERRNO(EINVAL);
    const Case cases[] = {
        {"REQBUFS refused", [](auto& io) { io.Fail(VIDIOC_REQBUFS, -EIO); }, Frames({0}), {eio, {}, {}, 0}},
        {"QUERYBUF refused", [](auto& io) { io.Fail(VIDIOC_QUERYBUF, -EINVAL, 1); }, Frames({0}),
         {einval, {}, {}, 0}},
        {"mmap refused", [](auto& io) { io.Fail(ScriptedV4l2Io::kMapCall, -ENOMEM, 2); }, Frames({0}),
         {HRESULT_FROM_ERRNO(ENOMEM), {}, {}, 0}},
        {"QBUF refused at the start", [](auto& io) { io.Fail(VIDIOC_QBUF, -EINVAL, 3); }, Frames({0}),
         {einval, {}, {}, 0}},
        {"STREAMON refused (no USB bandwidth)", [](auto& io) { io.Fail(VIDIOC_STREAMON, -ENOSPC); }, Frames({0}),
         {HRESULT_FROM_ERRNO(ENOSPC), {}, {}, 0}},
        {"QBUF refused from the first frame given back on",
         [](auto& io) { io.Fail(VIDIOC_QBUF, -EINVAL, kQbufsAtStart, -1); }, Frames({0, 1, 2, 3, 4, 5, 6}),
         {S_OK, {{EC_ERRORABORT, einval}}, {0}, 0}},
        {"QBUF of a frame given back finds the device gone, which is back at once",
         [](auto& io) { io.Fail(VIDIOC_QBUF, -ENODEV, kQbufsAtStart); }, Frames({0, 1, 2}),
         {S_OK, {{EC_DEVICE_LOST, 0}, {EC_DEVICE_LOST, 1}}, {0, 1, 2}, 0}},
        {"DQBUF fails", [](auto& io) { io.Fail(VIDIOC_DQBUF, -EIO, 2); }, Frames({0, 1, 2, 3}),
         {S_OK, {{EC_ERRORABORT, eio}}, {0, 1}, 0}},
        {"the driver's queue fails (POLLERR)", {}, Then(Frames({0, 1}), {{StreamEvent::QueueError}, {StreamEvent::Frame, 2}}),
         {S_OK, {{EC_ERRORABORT, eio}}, {0, 1}, 0}},
        {"a frame cut short", {}, {Sized(0, kFrameBytes), Sized(1, kFrameBytes / 3), Sized(2, kFrameBytes)},
         {S_OK, {}, {0, 2}, 1}},
        {"an empty frame", {}, {Sized(0, kFrameBytes), Sized(1, 0), Sized(2, kFrameBytes)}, {S_OK, {}, {0, 2}, 1}},
        {"stamps that go backwards",
         {},
         {{StreamEvent::Frame, 0, 0}, {StreamEvent::Frame, 1, 500}, {StreamEvent::Frame, 2, 0},
          {StreamEvent::Frame, 3, 3000}, {StreamEvent::Frame, 4, 0}},
         {S_OK, {}, {0, 1, 2, 3, 4}, 0}},
        {"the device comes back under another node",
         {},
         Then(Frames({0, 1}), {{StreamEvent::Unplug}}),
         {S_OK, {{EC_DEVICE_LOST, 0}, {EC_DEVICE_LOST, 1}}, {0, 1, 10, 11}, 0},
         [](ScriptedCameraGraph& rig) {
             rig.io->With([](auto& io) {
                 io.Replug("/dev/video0", "/dev/video3");
                 io.Script(Frames({10, 11}));
             });
         }},
        {"another camera takes the lost one's node before it comes back",
         {},
         Then(Frames({0, 1}), {{StreamEvent::Unplug}}),
         {S_OK, {{EC_DEVICE_LOST, 0}, {EC_DEVICE_LOST, 1}}, {0, 1, 10, 11}, 0},
         [](ScriptedCameraGraph& rig) {
             const auto looks = [&] { return rig.io->With([](auto& io) { return io.Count(VIDIOC_QUERYCAP); }); };
             rig.io->With([](auto& io) { io.AddDevice(ScriptedCamera("/dev/video0", "Other Cam", "usb-0000:00:14.0-2")); });
             // The pin looks for its camera again, and finds the other one where it was.
             const std::size_t before = looks();
             EXPECT_TRUE(testsupport::WaitUntil([&] { return looks() >= before + 2; }));
             EXPECT_FALSE(rig.WaitForEvent(EC_DEVICE_LOST, 100ms)) << "the other camera taken for the lost one";
             rig.io->With([](auto& io) {
                 io.AddDevice(ScriptedCamera("/dev/video3"));
                 io.Script(Frames({10, 11}));
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunCase(c);
    }
}

} // namespace
