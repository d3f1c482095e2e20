#include "dshow/devices/v4l2/V4l2Camera.h"
#include "dshow/v4l2/V4l2FakeDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace dshow {

void PrintTo(V4l2WaitResult result, std::ostream* out) {
    static const char* const names[] = {"Frame", "Timeout", "Woken", "Stalled", "NoBuffers", "DeviceLost", "Failed"};
    *out << names[int(result)];
}

namespace {

using testing::ScriptedV4l2Io;
using testing::StreamEvent;
using Wait = V4l2WaitResult;

class V4l2CameraTest : public ::testing::Test {
protected:
    V4l2CameraTest() : camera(io, [this] { return io.NowUs(); }) {
        io.AddDevice(testing::Webcam("/dev/video0", "Cam", "usb-0000:00:14.0-1"));
    }

    void StartStreaming() {
        ASSERT_EQ(camera.Open("/dev/video0"), 0);
        ASSERT_EQ(camera.SetFormat(V4L2_PIX_FMT_YUYV, 640, 480, 333333), 0);
        ASSERT_EQ(camera.Start(4), 0);
    }

    // Waits and returns the sequence of the frame, releasing it; -1 for anything else.
    int64_t NextSequence(Wait* result = nullptr) {
        V4l2Camera::Frame frame;
        const Wait r = camera.WaitFrame(500, frame);
        if (result) *result = r;
        return r == Wait::Frame ? int64_t(frame.Sequence()) : -1;
    }

    ScriptedV4l2Io io;
    V4l2Camera camera;
};

TEST_F(V4l2CameraTest, SetFormatIssuesSFmtThenSParmAndReportsTheDriversChoice) {
    ASSERT_EQ(camera.Open("/dev/video0"), 0);
    EXPECT_EQ(camera.Info().card, "Cam");
    V4l2Format actual;
    ASSERT_EQ(camera.SetFormat(V4L2_PIX_FMT_YUYV, 320, 240, 400000, &actual), 0);  // asks for 25 fps

    const auto& requests = io.Requests();
    const auto sFmt = std::find(requests.begin(), requests.end(), VIDIOC_S_FMT);
    const auto sParm = std::find(requests.begin(), requests.end(), VIDIOC_S_PARM);
    ASSERT_NE(sFmt, requests.end());
    ASSERT_NE(sParm, requests.end());
    EXPECT_LT(sFmt, sParm);
    EXPECT_EQ(io.LastSetFormat().type, V4L2_BUF_TYPE_VIDEO_CAPTURE);
    EXPECT_EQ(io.LastSetFormat().fmt.pix.pixelformat, V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(io.LastSetFormat().fmt.pix.width, 320u);
    EXPECT_EQ(io.LastSetFormat().fmt.pix.height, 240u);
    EXPECT_EQ(io.LastSetParm().parm.capture.timeperframe.numerator, 1u);
    EXPECT_EQ(io.LastSetParm().parm.capture.timeperframe.denominator, 25u);
    // The device offers 30 and 15 fps only and settles on 30.
    EXPECT_EQ(actual.width, 320);
    EXPECT_EQ(actual.bytesPerLine, 640u);
    EXPECT_EQ(actual.sizeImage, 320u * 240 * 2);
    EXPECT_EQ(actual.frameInterval, 333333);

    // A pixel format the driver replaces with another is refused.
    EXPECT_EQ(camera.SetFormat(V4L2_PIX_FMT_MJPEG, 640, 480, 0), -EINVAL);
    ASSERT_EQ(camera.Start(), 0);
    EXPECT_EQ(camera.SetFormat(V4L2_PIX_FMT_YUYV, 640, 480, 0), -EBUSY);
}

TEST_F(V4l2CameraTest, StreamsThroughEagainAndEintrWithViewsOfTheMappedBuffers) {
    StartStreaming();
    EXPECT_EQ(io.MappedBuffers(), 4u);
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::SpuriousWakeup}, {StreamEvent::Frame, 1},
               {StreamEvent::PollInterrupted}, {StreamEvent::Frame, 2}, {StreamEvent::DqbufInterrupted, 3}});
    int64_t previousTimestamp = -1;
    for (uint32_t expected = 0; expected < 4; ++expected) {
        V4l2Camera::Frame frame;
        ASSERT_EQ(camera.WaitFrame(500, frame), Wait::Frame);
        EXPECT_EQ(frame.Sequence(), expected);
        EXPECT_EQ(frame.Size(), 640u * 480 * 2);
        EXPECT_EQ(frame.Data()[0], expected);  // the fake stamped the mapped buffer
        EXPECT_GT(frame.Timestamp(), previousTimestamp);
        previousTimestamp = frame.Timestamp();
    }
    EXPECT_EQ(camera.DroppedFrames(), 0u);
    EXPECT_EQ(camera.DeliveredFrames(), 4u);
    // Every buffer went back to the driver: QBUF four times at start and once per frame.
    EXPECT_EQ(io.Count(VIDIOC_QBUF), 8u);
}

TEST_F(V4l2CameraTest, HeldFramesStarveTheQueueUntilReleased) {
    StartStreaming();
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Frame, 1}, {StreamEvent::Frame, 2}, {StreamEvent::Frame, 3},
               {StreamEvent::Frame, 4}});
    std::vector<V4l2Camera::Frame> held(4);
    for (auto& frame : held) ASSERT_EQ(camera.WaitFrame(500, frame), Wait::Frame);
    V4l2Camera::Frame extra;
    EXPECT_EQ(camera.WaitFrame(0, extra), Wait::NoBuffers);
    // A frame given back meanwhile, on another thread, ends a wait for the next.
    std::thread consumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held[0].Release();
    });
    ASSERT_EQ(camera.WaitFrame(10'000, extra), Wait::Frame);
    consumer.join();
    EXPECT_EQ(extra.Sequence(), 4u);
    // Waiting with a frame object that still holds a buffer hands that buffer back first.
    io.Script({{StreamEvent::Frame, 5}});
    ASSERT_EQ(camera.WaitFrame(500, extra), Wait::Frame);
    EXPECT_EQ(extra.Sequence(), 5u);

    // Stopping invalidates frames still held: releasing them later queues nothing. What they
    // view stays mapped until then.
    const size_t qbufs = io.Count(VIDIOC_QBUF);
    camera.Stop();
    EXPECT_EQ(io.MappedBuffers(), 4u);
    EXPECT_EQ(extra.Data()[0], 5);
    held.clear();
    extra.Release();
    EXPECT_EQ(io.MappedBuffers(), 0u);
    EXPECT_EQ(io.Count(VIDIOC_QBUF), qbufs);
}

// A frame held when streaming stops keeps its picture in memory of its own, so the driver
// can free its buffers and streaming starts again; where that cannot be, the driver's
// refusal to start is the caller's to report.
TEST_F(V4l2CameraTest, AFrameHeldPastStopLeavesTheDriverFreeToStartAgain) {
    struct Case {
        const char* what;
        bool detachFails;
        int restart;  // Start's result while the frame is held
    };
    const Case cases[] = {{"its picture moves to memory of its own", false, 0},
                          {"the picture cannot move", true, -EBUSY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.Close();
        StartStreaming();
        io.Script({{StreamEvent::Frame, 7}});
        V4l2Camera::Frame held;
        ASSERT_EQ(camera.WaitFrame(500, held), Wait::Frame);
        if (c.detachFails) io.Fail(ScriptedV4l2Io::kDetachCall, -ENOMEM);
        camera.Stop();
        EXPECT_EQ(io.AllocatedBuffers("/dev/video0"), c.detachFails ? 4u : 0u);
        EXPECT_EQ(camera.Start(4), c.restart);
        EXPECT_EQ(held.Data()[0], 7);
        held.Release();
        if (c.restart != 0) {
            EXPECT_EQ(camera.Start(4), 0) << "once the frame is back";
        }
        camera.Stop();
        EXPECT_EQ(io.MappedBuffers(), 0u);
    }
}

// A buffer the driver refuses to take back is an error of the stream, told once by the
// next wait; the buffers it still has are not waited on.
TEST_F(V4l2CameraTest, ABufferTheDriverRefusesBackIsReportedByTheNextWait) {
    struct Case {
        const char* what;
        int error;
        Wait reported;
    };
    const Case cases[] = {
        {"the driver refuses the buffer", -EINVAL, Wait::Failed},
        {"the device is gone", -ENODEV, Wait::DeviceLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.Close();
        StartStreaming();
        io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Frame, 1}});
        V4l2Camera::Frame frame;
        ASSERT_EQ(camera.WaitFrame(500, frame), Wait::Frame);
        io.Fail(VIDIOC_QBUF, c.error);
        frame.Release();
        EXPECT_EQ(camera.WaitFrame(500, frame), c.reported);
        EXPECT_EQ(camera.LastError(), c.error);
        EXPECT_EQ(camera.WaitFrame(500, frame), Wait::Frame) << "told once";
        EXPECT_EQ(frame.Sequence(), 1u);
    }
}

// The age runs on the camera's clock to the microsecond: a frame captured within the
// current millisecond is no frame from the future.
TEST_F(V4l2CameraTest, AFramesAgeIsTheDriversStampToTheMicrosecond) {
    StartStreaming();
    struct Case {
        int64_t capturedMsBefore;
        std::optional<int64_t> age;  // 100 ns units
    };
    const Case cases[] = {{0, 0}, {3, 30'000}, {1999, 19'990'000}, {2001, std::nullopt}};
    for (const Case& c : cases) {
        io.AdvanceMicroseconds(700);
        io.Script({{StreamEvent::Frame, 0, c.capturedMsBefore}});
        V4l2Camera::Frame frame;
        ASSERT_EQ(camera.WaitFrame(500, frame), Wait::Frame);
        EXPECT_EQ(camera.AgeOf(frame), c.age) << c.capturedMsBefore << " ms before";
    }
}

TEST_F(V4l2CameraTest, SequenceGapsAndDamagedFramesCountAsDropped) {
    StartStreaming();
    // The frames come 40 ms apart, and the driver lost 2-4 in the time they took.
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Frame, 1}, {StreamEvent::Silence, 0, 100},
               {StreamEvent::Frame, 5}, {StreamEvent::DamagedFrame, 6}, {StreamEvent::Frame, 7},
               {StreamEvent::Frame, 10}});
    std::vector<int64_t> sequences;
    for (int i = 0; i < 5; ++i) sequences.push_back(NextSequence());
    EXPECT_EQ(sequences, (std::vector<int64_t>{0, 1, 5, 7, 10}));
    EXPECT_EQ(camera.DroppedFrames(), 3u + 1u + 2u);  // 2-4, the damaged 6, 8-9
}

TEST_F(V4l2CameraTest, EnodevIsDeviceLostAndReopenRestoresFormatSettingsAndStreaming) {
    StartStreaming();
    ASSERT_EQ(camera.SetSetting(CameraSetting::Brightness, {200, false}), 0);
    ASSERT_EQ(camera.SetSetting(CameraSetting::Gain, {40, false}), 0);
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Unplug}});
    EXPECT_EQ(NextSequence(), 0);
    Wait result;
    NextSequence(&result);
    EXPECT_EQ(result, Wait::DeviceLost);

    EXPECT_EQ(camera.Reopen(), -ENOENT);  // still gone
    io.Replug("/dev/video0");
    EXPECT_EQ(io.ControlValue("/dev/video0", V4L2_CID_BRIGHTNESS), 128);
    ASSERT_EQ(camera.Reopen(), 0);
    EXPECT_TRUE(camera.IsStreaming());
    EXPECT_EQ(io.LastSetFormat().fmt.pix.width, 640u);
    EXPECT_EQ(io.ControlValue("/dev/video0", V4L2_CID_BRIGHTNESS), 200);
    EXPECT_EQ(io.ControlValue("/dev/video0", V4L2_CID_GAIN), 40);
    EXPECT_EQ(io.ControlValue("/dev/video0", V4L2_CID_AUTOGAIN), 0);
    EXPECT_EQ(io.MappedBuffers(), 4u);
    EXPECT_EQ(io.OpenDescriptors(), 1);

    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Frame, 1}});  // the driver counts afresh
    EXPECT_EQ(NextSequence(), 0);
    EXPECT_EQ(NextSequence(), 1);
    EXPECT_EQ(camera.DroppedFrames(), 0u);
}

TEST_F(V4l2CameraTest, NoFrameForTheStallTimeoutIsAStall) {
    StartStreaming();
    EXPECT_EQ(camera.StallTimeout(), 1000);  // ten periods of 30 fps are less than the floor
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Silence, 0, 1500}, {StreamEvent::Frame, 0}});
    ASSERT_EQ(NextSequence(), 0);
    const int64_t lastFrame = io.NowMs();
    Wait result = Wait::Frame;
    int timeouts = 0;
    for (; timeouts < 100; ++timeouts) {
        V4l2Camera::Frame frame;
        result = camera.WaitFrame(300, frame);
        if (result != Wait::Timeout) break;
    }
    EXPECT_EQ(result, Wait::Stalled);
    EXPECT_EQ(timeouts, 3);  // 300, 600, 900 ms were only timeouts
    EXPECT_GE(io.NowMs() - lastFrame, 1000);
    EXPECT_LT(io.NowMs() - lastFrame, 1100);

    // The reopened stream delivers again once the rest of the silence has passed.
    ASSERT_EQ(camera.Reopen(), 0);
    V4l2Camera::Frame frame;
    ASSERT_EQ(camera.WaitFrame(2000, frame), Wait::Frame);
    EXPECT_EQ(frame.Sequence(), 0u);
}

TEST_F(V4l2CameraTest, AFrameWaitingAfterALongPauseIsNoStall) {
    StartStreaming();
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Frame, 1}});
    ASSERT_EQ(NextSequence(), 0);
    io.Advance(5000);  // the consumer was busy; the driver has the next frame ready
    EXPECT_EQ(NextSequence(), 1);
}

TEST_F(V4l2CameraTest, SettingsWithRangesAutoModesAndErrors) {
    ASSERT_EQ(camera.Open("/dev/video0"), 0);
    const auto settings = camera.Settings();
    ASSERT_EQ(settings.size(), 3u);  // sharpness is disabled
    EXPECT_EQ(settings[0].setting, CameraSetting::Brightness);
    EXPECT_EQ(settings[0].max, 255);
    EXPECT_EQ(settings[0].defaultValue, 128);
    EXPECT_FALSE(settings[0].hasAuto);
    EXPECT_EQ(settings[1].setting, CameraSetting::Gain);
    EXPECT_TRUE(settings[1].hasAuto);
    EXPECT_EQ(settings[2].setting, CameraSetting::Exposure);
    EXPECT_TRUE(settings[2].hasAuto);

    EXPECT_EQ(camera.GetSetting(CameraSetting::Exposure), (CameraSettingValue{250, true}));
    ASSERT_EQ(camera.SetSetting(CameraSetting::Exposure, {500, false}), 0);
    EXPECT_EQ(io.ControlValue("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    EXPECT_EQ(camera.GetSetting(CameraSetting::Exposure), (CameraSettingValue{500, false}));
    ASSERT_EQ(camera.SetSetting(CameraSetting::Exposure, {0, true}), 0);
    EXPECT_EQ(io.ControlValue("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_APERTURE_PRIORITY);

    EXPECT_EQ(camera.SetSetting(CameraSetting::Brightness, {0, true}), -EINVAL);  // no auto mode
    EXPECT_EQ(camera.SetSetting(CameraSetting::Brightness, {999, false}), -ERANGE);
    EXPECT_FALSE(camera.GetSetting(CameraSetting::Zoom));
}

}  // namespace
}  // namespace dshow
