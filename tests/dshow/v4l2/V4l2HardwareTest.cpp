// Runs against a real V4L2 driver: the kernel's vivid virtual webcam, inside the test VM
// (run-in-vm-or-skip.sh). Skips when no vivid device is present.
#include "dshow/devices/v4l2/V4l2Camera.h"
#include "dshow/v4l2/ProcessMappings.h"
#include "dshow/v4l2/VividDriver.h"
#include "support/Patience.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <vector>

namespace dshow {
namespace {

// 10,000,000 units of 100 ns a second / 25 frames = 400000.
constexpr int64_t k25Fps = 400000;

// Returns a copy of the first match, so it outlives the enumerated list.
std::optional<V4l2DeviceInfo> FindVivid(V4l2Io& io) {
    for (const auto& device : EnumerateV4l2Devices(io))
        if (device.driver == "vivid") return device;
    return std::nullopt;
}

// A skip in SetUp keeps the test body from running, which is why the tests use `device->` without
// checking it.
class V4l2HardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = FindVivid(io);
        if (!device) GTEST_SKIP() << "no vivid device; run this binary inside the test VM";
    }

    // Takes `wanted` frames (or what comes before the hang guard) and returns how many
    // came; checks that sequence and time advance. `skipped` adds up the frames the
    // sequence numbers jump over.
    int Stream(V4l2Camera& camera, int wanted, V4l2WaitResult& last, uint64_t* skipped = nullptr) {
        int frames = 0;
        // Both start at -1 so that a first frame with time 0 or sequence 0 still counts as an
        // advance.
        int64_t previousTimestamp = -1;
        int64_t previousSequence = -1;
        const auto end = std::chrono::steady_clock::now() + testsupport::kHangGuard;
        while (frames < wanted && std::chrono::steady_clock::now() < end) {
            V4l2Camera::Frame frame;
            last = camera.WaitFrame(200, frame);
            // A timeout only means no frame yet, so the loop goes on until the hang guard. Any
            // other result but a frame ends it and stays in `last` for the caller.
            if (last == V4l2WaitResult::Timeout) continue;
            if (last != V4l2WaitResult::Frame) break;
            EXPECT_GT(frame.Timestamp(), previousTimestamp);
            // Widened to a signed type, as an unsigned comparison would turn the starting -1 into
            // the largest value.
            EXPECT_GT(int64_t(frame.Sequence()), previousSequence);
            // Two bytes a pixel, so the caller must have set YUYV at 640x480 before streaming.
            EXPECT_EQ(frame.Size(), 640u * 480 * 2);
            // From sequence 4 to 7 the frames 5 and 6 are missing: 7 - 4 - 1 = 2. The first frame
            // has no predecessor and adds nothing.
            if (skipped && previousSequence >= 0) *skipped += uint64_t(int64_t(frame.Sequence()) - previousSequence - 1);
            previousTimestamp = frame.Timestamp();
            previousSequence = frame.Sequence();
            ++frames;
        }
        return frames;
    }

    KernelV4l2Io io;
    std::optional<V4l2DeviceInfo> device;
};

TEST_F(V4l2HardwareTest, EnumeratesTheDeviceWithItsCardNameAndCapabilities) {
    std::cout << "device " << device->path << " card \"" << device->card << "\" bus " << device->busInfo << "\n";
    EXPECT_FALSE(device->card.empty());
    // With start position 0, rfind can match only at the front, so this is a prefix test.
    EXPECT_EQ(device->busInfo.rfind("platform:vivid", 0), 0u);

    V4l2Camera camera(io);
    ASSERT_EQ(camera.Open(device->path), 0);
    const auto modes = camera.Modes();
    for (const auto& m : modes)
        std::cout << "  " << InfoOf(m.subtype).name << ' ' << m.width << 'x' << m.height << ' '
                  << m.bitsPerPixel << "b interval " << m.minFrameInterval << ".." << m.maxFrameInterval << "\n";
    const auto yuy2 = std::find_if(modes.begin(), modes.end(), [](const V4l2Mode& m) {
        return m.subtype == VideoSubtype::YUY2 && m.width == 640 && m.height == 480;
    });
    ASSERT_NE(yuy2, modes.end());
    // 25 frames a second must lie within the mode's range, because the streaming tests below ask
    // for it.
    EXPECT_LE(yuy2->minFrameInterval, k25Fps);
    EXPECT_GE(yuy2->maxFrameInterval, k25Fps);
    EXPECT_EQ(yuy2->imageSize, 640u * 480 * 2);

    const auto settings = camera.Settings();
    const auto brightness = std::find_if(settings.begin(), settings.end(), [](const CameraSettingRange& s) {
        return s.setting == CameraSetting::Brightness;
    });
    ASSERT_NE(brightness, settings.end());
    EXPECT_LT(brightness->min, brightness->max);
}

// A frame still held downstream when streaming stops keeps its picture, while the driver
// frees its buffers and streams into new ones.
TEST_F(V4l2HardwareTest, AFrameHeldPastStopKeepsItsPictureWhileStreamingStartsAgain) {
    V4l2Camera camera(io);
    ASSERT_EQ(camera.Open(device->path), 0);
    ASSERT_EQ(camera.SetFormat(V4L2_PIX_FMT_YUYV, 640, 480, k25Fps), 0);
    ASSERT_EQ(camera.Start(4), 0);
    V4l2Camera::Frame held;
    V4l2WaitResult got = V4l2WaitResult::Timeout;
    // The result of the wait is not looked at here: if no frame comes in time, `got` is still
    // Timeout and the next assertion fails.
    testsupport::WaitUntil([&] {
        got = camera.WaitFrame(200, held);
        return got != V4l2WaitResult::Timeout;
    });
    ASSERT_EQ(got, V4l2WaitResult::Frame);
    // Copied before Stop, to have something independent to compare the held frame with.
    const std::vector<uint8_t> picture(held.Data(), held.Data() + held.Size());
    // Without this, the check after Stop would prove nothing, since the frame might never have
    // been in the driver's memory.
    ASSERT_TRUE(testing::InMappingOf(device->path, held.Data()));

    camera.Stop();
    // Data() is asked again because the picture has to have moved out of the mapping by now; a
    // pointer taken before Stop must not be used.
    EXPECT_FALSE(testing::InMappingOf(device->path, held.Data())) << "still the driver's buffer";
    ASSERT_EQ(camera.Start(4), 0) << "the driver's buffers were freed while the frame is held";
    V4l2WaitResult last = V4l2WaitResult::Frame;
    // Ten new frames give the driver time to overwrite its buffers. If the held frame still shared
    // one, the comparison below would show it.
    EXPECT_EQ(Stream(camera, 10, last), 10);
    ASSERT_EQ(held.Size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), held.Data()));
    held.Release();
    camera.Stop();
}

TEST_F(V4l2HardwareTest, StreamsYuyv640x480At25FpsThenSurvivesUnbindAndRebind) {
    V4l2Camera camera(io);
    ASSERT_EQ(camera.Open(device->path), 0);
    V4l2Format actual;
    ASSERT_EQ(camera.SetFormat(V4L2_PIX_FMT_YUYV, 640, 480, k25Fps, &actual), 0);
    EXPECT_EQ(actual.width, 640);
    EXPECT_EQ(actual.height, 480);
    EXPECT_EQ(actual.frameInterval, k25Fps);
    // Set before the camera is lost, so that the end of the test can tell whether the value was
    // carried over.
    ASSERT_EQ(camera.SetSetting(CameraSetting::Brightness, {200, false}), 0);
    ASSERT_EQ(camera.Start(4), 0);

    // However many frames a slow machine makes the driver drop, the camera counts each:
    // the frames the sequence numbers jump over.
    V4l2WaitResult last = V4l2WaitResult::Frame;
    uint64_t skipped = 0;
    const int frames = Stream(camera, 60, last, &skipped);
    EXPECT_EQ(frames, 60);
    // Compared with the gaps seen, not with zero, so a slow machine does not fail the test.
    EXPECT_EQ(camera.DroppedFrames(), skipped);

    ASSERT_TRUE(testing::UnbindVivid()) << "cannot unbind (not root?)";
    V4l2Camera::Frame frame;
    V4l2WaitResult lost = V4l2WaitResult::Frame;
    // Frames captured before the unbind may still be handed out, so frames and timeouts are passed
    // over until another result comes. The frame is released before each new wait.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        frame.Release();
        lost = camera.WaitFrame(100, frame);
        return lost != V4l2WaitResult::Frame && lost != V4l2WaitResult::Timeout;
    }));
    EXPECT_EQ(lost, V4l2WaitResult::DeviceLost);
    EXPECT_NE(camera.Reopen(), 0);  // nothing to reopen while unbound

    ASSERT_TRUE(testing::BindVivid());
    // The node may take a moment to return after the bind, so Reopen is tried until it gives 0.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return camera.Reopen() == 0; }));
    EXPECT_EQ(camera.Info().path, device->path) << "the same camera, back at its node";
    EXPECT_EQ(camera.Info().card, device->card);
    // Nothing has called SetFormat, SetSetting or Start since the loss: Reopen itself has to bring
    // back the format, the brightness and the streaming.
    EXPECT_EQ(camera.Format().frameInterval, k25Fps);
    EXPECT_EQ(camera.GetSetting(CameraSetting::Brightness), (CameraSettingValue{200, false}));
    EXPECT_EQ(Stream(camera, 10, last), 10) << "frames after the reopen";
}

}  // namespace
}  // namespace dshow
