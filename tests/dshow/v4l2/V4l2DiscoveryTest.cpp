/*
 * Runs device enumeration, mode queries, size reduction and frame conversion against a scripted
 * V4L2 driver, so no camera is needed. The first two tests fill a ScriptedV4l2Io with devices
 * before they ask anything of it; the mode test also opens a descriptor, passes it to
 * QueryV4l2Modes and closes it at the end. The remaining tests call the size and format functions
 * directly with plain numbers and bytes. Times are in units of 100 ns throughout, so 1/30 s
 * appears as 333333.
 */
#include "dshow/devices/v4l2/V4l2Enumerator.h"
#include "dshow/devices/v4l2/V4l2FormatTable.h"
#include "dshow/devices/v4l2/V4l2Modes.h"
#include "dshow/v4l2/V4l2FakeDevices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dshow {
namespace {

using testing::ScriptedDevice;
using testing::ScriptedV4l2Io;
using testing::Webcam;

// The bus string sorts first, so /dev/video2 on port 1 comes ahead of /dev/video0 on port 2.
// Within one bus the node number decides, compared as a number: as text, video10 would come before
// video3.
TEST(V4l2Enumeration, CaptureNodesOnlyWithCardNamesByBusThenNode) {
    ScriptedV4l2Io io;
    io.AddDevice(Webcam("/dev/video0", "Cam B", "usb-0000:00:14.0-2"));
    // This node shares card and bus with /dev/video0 and differs in its capabilities alone, so
    // nothing else can be the reason it is left out.
    ScriptedDevice metadata = Webcam("/dev/video1", "Cam B", "usb-0000:00:14.0-2");
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    io.AddDevice(metadata);
    io.AddDevice(Webcam("/dev/video2", "Cam A", "usb-0000:00:14.0-1"));
    io.AddDevice(Webcam("/dev/video3", "Cam C", "usb-0000:00:14.0-2"));
    io.AddDevice(Webcam("/dev/video10", "Cam D", "usb-0000:00:14.0-2"));
    ScriptedDevice output = Webcam("/dev/video11", "Encoder", "platform:enc");
    output.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    io.AddDevice(output);

    const auto devices = EnumerateV4l2Devices(io);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& d : devices) seen.emplace_back(d.path, d.card);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"/dev/video2", "Cam A"}, {"/dev/video0", "Cam B"}, {"/dev/video3", "Cam C"}, {"/dev/video10", "Cam D"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(devices[1].busInfo, "usb-0000:00:14.0-2");
    // Enumeration must close every node it opened, the rejected ones included.
    EXPECT_EQ(io.OpenDescriptors(), 0);

    io.Unplug("/dev/video0");  // a missing node is simply not listed
    EXPECT_EQ(EnumerateV4l2Devices(io).size(), 3u);
}

// Gives the first match, or null when there is none. The pointer leads into `modes`, so it holds
// only while that vector lives unchanged.
const V4l2Mode* FindMode(const std::vector<V4l2Mode>& modes, VideoSubtype subtype, int w, int h) {
    const auto it = std::find_if(modes.begin(), modes.end(), [&](const V4l2Mode& m) {
        return m.subtype == subtype && m.width == w && m.height == h;
    });
    return it == modes.end() ? nullptr : &*it;
}

TEST(V4l2Capabilities, DiscreteAndStepwiseSizesAndIntervals) {
    ScriptedV4l2Io io;
    ScriptedDevice device = Webcam("/dev/video0", "Cam", "usb-1");
    // Minimum, maximum and step as fractions of a second: from 1/60 s to 1/5 s.
    v4l2_frmival_stepwise fps5to60{{1, 60}, {1, 5}, {1, 60}};
    // Widths run from 160 to 1280 in steps of 16, heights from 120 to 720 in steps of 8. The
    // discrete lists stay empty, so sizes and intervals must come from the ranges.
    device.formats.push_back({V4L2_PIX_FMT_MJPEG, {{}, v4l2_frmsize_stepwise{160, 1280, 16, 120, 720, 8}, {{}, fps5to60}}});
    device.formats.push_back({V4L2_PIX_FMT_Y10, {{{640, 480}}, std::nullopt, {{{1, 30}}, std::nullopt}}});  // no subtype
    // The same size is offered three times, with BGR24 between two RGB24 entries. The choice
    // therefore cannot rest on which comes first or last in the driver's list.
    device.formats.push_back({V4L2_PIX_FMT_RGB24, {{{176, 144}}, std::nullopt, {}}});  // no intervals
    device.formats.push_back({V4L2_PIX_FMT_BGR24, {{{176, 144}}, std::nullopt, {}}});  // RGB24 again, no swap
    device.formats.push_back({V4L2_PIX_FMT_RGB24, {{{176, 144}}, std::nullopt, {}}});
    io.AddDevice(device);
    const int fd = io.Open("/dev/video0");
    const auto modes = QueryV4l2Modes(io, fd);

    const V4l2Mode* yuy2 = FindMode(modes, VideoSubtype::YUY2, 640, 480);
    ASSERT_TRUE(yuy2);
    // 1/30 s is 333333 units and 1/15 s rounds up to 666667. The image size is 640 * 480 * 2 =
    // 614400 bytes.
    EXPECT_EQ(*yuy2, (V4l2Mode{V4L2_PIX_FMT_YUYV, VideoSubtype::YUY2, 640, 480, 333333, 666667, 16, 614400}));
    EXPECT_TRUE(FindMode(modes, VideoSubtype::YUY2, 320, 240));

    // Stepwise: common sizes on the 16x8 grid from 160x120, and the largest size.
    for (auto [w, h] : {std::pair{160, 120}, std::pair{176, 144}, std::pair{352, 288}, std::pair{640, 480},
                        std::pair{1280, 720}}) {
        const V4l2Mode* mjpg = FindMode(modes, VideoSubtype::MJPG, w, h);
        ASSERT_TRUE(mjpg) << w << 'x' << h;
        // 1/60 s is 166666.67 units, rounded to the nearest; 1/5 s is exactly 2000000.
        EXPECT_EQ(mjpg->minFrameInterval, 166667);
        EXPECT_EQ(mjpg->maxFrameInterval, 2000000);
        EXPECT_EQ(mjpg->v4l2Fourcc, V4L2_PIX_FMT_MJPEG);
    }
    // 424 - 160 = 264, which is 16.5 steps of 16. The height does fit, at 15 steps of 8, so the
    // width alone rules the size out.
    EXPECT_FALSE(FindMode(modes, VideoSubtype::MJPG, 424, 240));    // off the width steps
    EXPECT_FALSE(FindMode(modes, VideoSubtype::MJPG, 1920, 1080));  // beyond the range

    const V4l2Mode* rgb = FindMode(modes, VideoSubtype::RGB24, 176, 144);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->bitsPerPixel, 24);
    // A row takes 176 * 3 = 528 bytes, already a multiple of 4, so no padding enters the size.
    EXPECT_EQ(rgb->imageSize, 176u * 3 * 144);
    // A driver that lists no intervals leaves 0 here, and the mode is still offered.
    EXPECT_EQ(rgb->minFrameInterval, 0);
    EXPECT_EQ(rgb->v4l2Fourcc, V4L2_PIX_FMT_BGR24);  // listed once, from the format needing no swap
    EXPECT_EQ(std::count_if(modes.begin(), modes.end(), [](const V4l2Mode& m) { return m.subtype == VideoSubtype::RGB24; }),
              1);
    EXPECT_EQ(std::count_if(modes.begin(), modes.end(), [](const V4l2Mode& m) { return m.v4l2Fourcc == V4L2_PIX_FMT_Y10; }),
              0);
    io.Close(fd);
}

// SizesInRange takes minimum, maximum and step for the width, then the same for the height. From
// 100 in steps of 4, a limit of 1003 allows 225 whole steps and so ends at 1000; from 100 in steps
// of 3, 700 is reached exactly after 200.
TEST(V4l2Capabilities, SizeRangesReduceToAShortList) {
    const auto continuous = SizesInRange(100, 1000, 1, 100, 1000, 1);
    EXPECT_NE(std::find(continuous.begin(), continuous.end(), std::pair{640, 480}), continuous.end());
    EXPECT_EQ(std::find(continuous.begin(), continuous.end(), std::pair{1280, 720}), continuous.end());
    // The largest size closes the list, even when it is not a common one.
    EXPECT_EQ(continuous.back(), (std::pair{1000, 1000}));
    // The top of a range that is not on its own grid is the last size on the grid.
    EXPECT_EQ(SizesInRange(100, 1003, 4, 100, 700, 3).back(), (std::pair{1000, 700}));
    // A range holding no common size still offers something.
    EXPECT_EQ(SizesInRange(50, 60, 2, 50, 60, 2), (std::vector<std::pair<int, int>>{{60, 60}}));
}

TEST(V4l2FormatTable, MapsCameraFormatsToSubtypes) {
    struct Case {
        uint32_t fourcc;
        VideoSubtype subtype;
        bool flip;
        bool swap;
    };
    // Both 24-bit formats map to RGB24 and need their rows flipped, because the DIB is stored
    // bottom-up. Only V4L2's RGB24 also needs the swap: its bytes run R, G, B where the DIB wants
    // B, G, R.
    for (const Case& c : {Case{V4L2_PIX_FMT_YUYV, VideoSubtype::YUY2, false, false},
                          Case{V4L2_PIX_FMT_MJPEG, VideoSubtype::MJPG, false, false},
                          Case{V4L2_PIX_FMT_NV12, VideoSubtype::NV12, false, false},
                          Case{V4L2_PIX_FMT_UYVY, VideoSubtype::UYVY, false, false},
                          Case{V4L2_PIX_FMT_YUV420, VideoSubtype::I420, false, false},
                          Case{V4L2_PIX_FMT_BGR24, VideoSubtype::RGB24, true, false},
                          Case{V4L2_PIX_FMT_RGB24, VideoSubtype::RGB24, true, true}}) {
        const V4l2FormatMapping* mapping = FindV4l2Format(c.fourcc);
        ASSERT_TRUE(mapping);
        EXPECT_EQ(mapping->subtype, c.subtype);
        EXPECT_EQ(mapping->flipRows, c.flip);
        EXPECT_EQ(mapping->swapRedBlue, c.swap);
    }
    EXPECT_FALSE(FindV4l2Format(V4L2_PIX_FMT_Y10));
    // The first character is the lowest byte: 'Y' 0x59, 'U' 0x55, 'Y' 0x59, '2' 0x32 make
    // 0x32595559.
    EXPECT_EQ(InfoOf(VideoSubtype::YUY2).fourcc, MakeFourcc('Y', 'U', 'Y', '2'));
    EXPECT_EQ(InfoOf(VideoSubtype::YUY2).fourcc, 0x32595559u);  // Data1 of MEDIASUBTYPE_YUY2
    EXPECT_EQ(InfoOf(VideoSubtype::RGB24).fourcc, 0u);
}

TEST(V4l2FormatTable, RgbFramesBecomeBottomUpBgrDibs) {
    // 2x2 RGB3, rows padded to 8 bytes: top row red, green; bottom row blue, white.
    const uint8_t frame[] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 255, 255, 255, 9, 9};
    // Two pixels take 6 bytes, rounded up to 8 for the DIB's 4-byte row alignment; two rows make
    // 16.
    uint8_t dib[16];
    const auto* mapping = FindV4l2Format(V4L2_PIX_FMT_RGB24);
    // The 9s in the source are row padding. They must not reach the DIB, whose own padding is
    // zeros.
    ASSERT_EQ(CopyV4l2Frame(*mapping, frame, sizeof frame, 8, 2, 2, dib, sizeof dib), 16u);
    // The DIB's first row is the bottom row, in B, G, R order, padded to 8 bytes with zeros.
    const uint8_t expected[] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), dib));
    // One byte too few gives 0, not a partial picture.
    EXPECT_EQ(CopyV4l2Frame(*mapping, frame, sizeof frame, 8, 2, 2, dib, 15), 0u);
}

}  // namespace
}  // namespace dshow
