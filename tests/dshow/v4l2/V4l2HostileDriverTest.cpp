// What a driver answers is checked before it is used: row pitches that would read past a
// frame or repeat its first row, lists that never end, sizes no picture has, and sequence
// numbers that jump further than time allows.
#include "dshow/devices/v4l2/V4l2Camera.h"
#include "dshow/devices/v4l2/V4l2FormatTable.h"
#include "dshow/devices/v4l2/V4l2Modes.h"
#include "dshow/filters/VideoFormats.h"
#include "dshow/v4l2/V4l2FakeDevices.h"

#include <gtest/gtest.h>

#include <numeric>

namespace dshow {
namespace {

using testing::ScriptedDevice;
using testing::ScriptedV4l2Io;
using testing::StreamEvent;

// A 4x2 picture in each layout, rows `pitch` apart in the driver's buffer of `size` bytes.
TEST(V4l2HostileDriver, RowPitchesShorterThanARowAreRefusedAndPaddedRowsAreCopied) {
    struct Case {
        const char* what;
        uint32_t fourcc;
        size_t pitch;
        size_t size;
        std::vector<uint8_t> expected;  // the picture's bytes: the source's byte offsets; empty when refused
    };
    const Case cases[] = {
        {"YUYV, zero pitch", V4L2_PIX_FMT_YUYV, 0, 16, {}},
        {"YUYV, pitch short of a row", V4L2_PIX_FMT_YUYV, 6, 16, {}},
        {"YUYV, padded rows", V4L2_PIX_FMT_YUYV, 12, 20, {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"YUYV, padded rows, buffer short of the last row", V4L2_PIX_FMT_YUYV, 12, 19, {}},
        {"NV12, padded rows", V4L2_PIX_FMT_NV12, 6, 22, {0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}},
        {"NV12, pitch short of a row", V4L2_PIX_FMT_NV12, 3, 64, {}},
        {"I420, padded rows", V4L2_PIX_FMT_YUV420, 6, 18, {0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 15, 16}},
        {"RGB3, zero pitch", V4L2_PIX_FMT_RGB24, 0, 64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> source(c.size);
        std::iota(source.begin(), source.end(), uint8_t{0});
        std::vector<uint8_t> picture(64, 0xEE);
        const size_t copied = CopyV4l2Frame(*FindV4l2Format(c.fourcc), source.data(), source.size(), c.pitch, 4, 2,
                                            picture.data(), picture.size());
        ASSERT_EQ(copied, c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(picture.begin(), picture.begin() + long(copied)), c.expected);
    }
}

// A USB camera's JPEG cut short by a transfer error still comes as a frame: without the
// end of its picture it is not one.
TEST(V4l2HostileDriver, MjpegFramesWithoutTheEndOfTheirPictureAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        bool whole;
    };
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    std::vector<uint8_t> padded = jpeg;
    padded.resize(jpeg.size() + 20, 0);
    const Case cases[] = {
        {"whole", jpeg, true},
        {"padded with zeros", padded, true},
        {"cut short", {jpeg.begin(), jpeg.end() - 3}, false},
        {"without its start", {jpeg.begin() + 2, jpeg.end()}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> sample(64);
        const size_t copied = CopyV4l2Frame(*FindV4l2Format(V4L2_PIX_FMT_MJPEG), c.frame.data(), c.frame.size(), 0,
                                            640, 480, sample.data(), sample.size());
        EXPECT_EQ(copied, c.whole ? c.frame.size() : 0u);
    }
}

TEST(V4l2HostileDriver, ListsThatNeverEndAndSizesNoPictureHasAreLeftOut) {
    ScriptedV4l2Io io;
    ScriptedDevice device = testing::Webcam("/dev/video0", "Cam", "usb-1");
    device.endlessLists = true;
    device.formats = {{V4L2_PIX_FMT_YUYV,
                       {{{0, 0}, {70000, 480}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {16384, 16384}, {640, 480}},
                        std::nullopt,
                        {{{1, 30}}, std::nullopt}}}};
    io.AddDevice(device);
    const int fd = io.Open("/dev/video0");
    const std::vector<V4l2Mode> modes = QueryV4l2Modes(io, fd);
    ASSERT_EQ(modes.size(), 1u);  // 16384x16384 is within the sides but too large a picture
    EXPECT_EQ(modes[0].width, 640);
    EXPECT_EQ(modes[0].height, 480);
    EXPECT_EQ(modes[0].minFrameInterval, 333333);
    EXPECT_LE(io.Count(VIDIOC_ENUM_FMT), size_t{kMaxEnumerated});
    EXPECT_LE(io.Count(VIDIOC_ENUM_FRAMESIZES), size_t{kMaxEnumerated} * kMaxEnumerated);
    io.Close(fd);
}

TEST(V4l2HostileDriver, AJumpInTheSequenceCountsNoMoreLostFramesThanTimeAllows) {
    ScriptedV4l2Io io;
    io.AddDevice(testing::Webcam("/dev/video0", "Cam", "usb-1"));
    V4l2Camera camera(io, [&io] { return io.NowUs(); });
    ASSERT_EQ(camera.Open("/dev/video0"), 0);
    ASSERT_EQ(camera.SetFormat(V4L2_PIX_FMT_YUYV, 640, 480, 333333), 0);
    ASSERT_EQ(camera.Start(4), 0);
    // Frames come 40 ms apart at 30 frames a second: one frame can be lost between two.
    io.Script({{StreamEvent::Frame, 0}, {StreamEvent::Frame, 2}, {StreamEvent::Frame, 0xFFFFFFF0u},
               {StreamEvent::Frame, 0xFFFFFFF1u}});
    V4l2Camera::Frame frame;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(camera.WaitFrame(500, frame), V4l2WaitResult::Frame);
    EXPECT_EQ(camera.DroppedFrames(), 1u + 2u);  // the honest gap, then what 40 ms can hold
    camera.Stop();
}

// Sizes a driver's mode can carry into a media type: computed in 64 bits, a picture no
// LONG can hold gets no sample size, and a height no LONG can negate is no picture.
TEST(V4l2HostileDriver, PictureSizesBeyondWhatALongHoldsGiveNoSampleSize) {
    const MediaType huge = MakeVideoType(MEDIASUBTYPE_RGB32, 65536, -65536, 32, BI_RGB, 333333);
    EXPECT_EQ(huge.VideoBitmapHeader()->biSizeImage, 0u);
    EXPECT_EQ(huge->lSampleSize, 0u);
    const MediaType large = MakeVideoType(MEDIASUBTYPE_RGB32, 4096, -4096, 32, BI_RGB, 333333);
    EXPECT_EQ(large.VideoBitmapHeader()->biSizeImage, 4096u * 4096 * 4);

    MediaType upsideDown = MakeVideoType(MEDIASUBTYPE_RGB32, 64, 64, 32, BI_RGB, 333333);
    upsideDown.FormatAs<VIDEOINFOHEADER>()->bmiHeader.biHeight = std::numeric_limits<LONG>::min();
    EXPECT_FALSE(VideoPictureOf(upsideDown.Get()));
}

}  // namespace
}  // namespace dshow
