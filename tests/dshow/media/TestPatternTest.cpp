/*
 * Checks the picture the other media tests use as their reference. TestPattern draws bars, a
 * moving square, digits and a counter strip for a given frame number, and the tests read single
 * pixels or the counter back out of the rendered buffer. They establish that the counter survives
 * each format, size and adjustment tried, that frames differ while one number gives one picture,
 * and that small sizes do not overrun. The last test covers TestPatternSource, which wraps the
 * pattern as a camera format.
 */
#include "dshow/devices/virtual/TestPattern.h"

#include "support/FrameCounterReader.h"
#include "dshow/devices/virtual/TestPatternSource.h"

#include <gtest/gtest.h>

namespace dshow {
namespace {

// Members follow the byte order of an RGB24 pixel, blue first, so PixelAt fills them straight from
// three consecutive bytes.
struct Bgr {
    int b, g, r;
};

// Pixel of a bottom-up RGB24 DIB, y from the top.
Bgr PixelAt(const std::vector<uint8_t>& dib, int width, int height, int x, int y) {
    // The last row in memory is the top of the picture: at height 480, y = 0 is row 479.
    const uint8_t* p = dib.data() + RowStride(VideoSubtype::RGB24, width) * size_t(height - 1 - y) + 3 * size_t(x);
    return {p[0], p[1], p[2]};
}

std::vector<uint8_t> Rgb24(const TestPattern& pattern, uint32_t frame) {
    std::vector<uint8_t> dib(ImageSize(VideoSubtype::RGB24, pattern.Width(), pattern.Height()));
    pattern.RenderRgb24(frame, dib.data());
    return dib;
}

TEST(TestPattern, CounterReadsBackInEveryFormatAndSize) {
    for (auto [w, h] : {std::pair{160, 120}, std::pair{161, 121}, std::pair{640, 480}, std::pair{1920, 1080}}) {
        // The values cover no bits set, the lowest bit alone, the highest and lowest together, and
        // mixed patterns, so a swapped or lost bit shows.
        for (uint32_t frame : {0u, 1u, 0x80000001u, 0xDEADBEEFu, 123456789u}) {
            TestPattern pattern(w, h);
            std::vector<uint8_t> yuy2(ImageSize(VideoSubtype::YUY2, w, h));
            pattern.RenderYuy2(frame, yuy2.data());
            EXPECT_EQ(testsupport::ReadFrameCounterYuy2(yuy2.data(), w, h), frame) << w << 'x' << h;
            EXPECT_EQ(testsupport::ReadFrameCounterDib(Rgb24(pattern, frame).data(), w, h, 24), frame) << w << 'x' << h;
            std::vector<uint8_t> rgb32(ImageSize(VideoSubtype::RGB32, w, h));
            pattern.RenderRgb32(frame, rgb32.data());
            EXPECT_EQ(testsupport::ReadFrameCounterDib(rgb32.data(), w, h, 32), frame) << w << 'x' << h;
        }
    }
}

TEST(TestPattern, ReaderRefusesAPictureWithoutTheStrip) {
    const int w = 320, h = 240;
    // A flat grey picture has no light and dark cells to read, so the reader must report nothing
    // and not a number.
    std::vector<uint8_t> grey(ImageSize(VideoSubtype::RGB24, w, h), 128);
    EXPECT_FALSE(testsupport::ReadFrameCounterDib(grey.data(), w, h, 24));
    // Upside down: the strip is at the bottom, where the reader does not look.
    TestPattern pattern(w, h);
    EXPECT_FALSE(testsupport::ReadFrameCounterDib(Rgb24(pattern, 5).data(), w, h, 24, true));
}

TEST(TestPattern, ConsecutiveFramesDifferInTheSquareAndTheDigits) {
    const int w = 640, h = 480;
    TestPattern pattern(w, h);
    const auto a = Rgb24(pattern, 100), b = Rgb24(pattern, 101);
    // The square crosses the middle row; the digits sit on the bottom plate.
    int movedInMiddle = 0, changedDigits = 0;
    for (int x = 0; x < w; ++x) {
        // Green is compared alone; a single differing channel is enough to show movement.
        const Bgr pa = PixelAt(a, w, h, x, h / 2), pb = PixelAt(b, w, h, x, h / 2);
        movedInMiddle += pa.g != pb.g;
    }
    // Looks at the left 200 pixels of the bottom 40 rows, where going from 100 to 101 changes the
    // last digit.
    for (int y = h - 40; y < h; ++y)
        for (int x = 0; x < 200; ++x) changedDigits += PixelAt(a, w, h, x, y).g != PixelAt(b, w, h, x, y).g;
    EXPECT_GT(movedInMiddle, 0);
    EXPECT_GT(changedDigits, 0);
    // And the same frame number renders the same picture.
    EXPECT_EQ(a, Rgb24(pattern, 100));
}

TEST(TestPattern, AdjustmentsChangeThePicture) {
    const int w = 320, h = 240;
    // Odd sixteenths of the width are the middles of eight equal columns: at 320 wide, x = 60 lies
    // in the second (40 to 79) and x = 260 in the seventh (240 to 279).
    const int yellowX = w * 3 / 16, blueX = w * 13 / 16, y = h / 4;  // inside two of the bars
    TestPattern pattern(w, h);
    const auto plain = Rgb24(pattern, 9);
    const Bgr yellow = PixelAt(plain, w, h, yellowX, y);
    ASSERT_GT(yellow.r, 150);
    ASSERT_LT(yellow.b, 60);

    // Fields not named here take their defaults, so each call describes a complete set. The hue
    // check below depends on that: with saturation still at 0 there would be no colour to turn.
    pattern.SetAdjustments({.brightness = 40});
    // Blue has little green in it, so the channel has room to rise without being cut off at 255.
    EXPECT_GT(PixelAt(Rgb24(pattern, 9), w, h, blueX, y).g, PixelAt(plain, w, h, blueX, y).g + 30);

    const int whiteX = w / 16, blackX = w * 15 / 16;
    // The spread between white and black measures contrast alone, since an equal shift of both
    // cancels out. A spread of 200 would have to come down to between 97 and 103.
    const int plainSpread = PixelAt(plain, w, h, whiteX, y).g - PixelAt(plain, w, h, blackX, y).g;
    pattern.SetAdjustments({.contrast = 50});
    const auto soft = Rgb24(pattern, 9);
    EXPECT_NEAR(PixelAt(soft, w, h, whiteX, y).g - PixelAt(soft, w, h, blackX, y).g, plainSpread / 2, 3);

    pattern.SetAdjustments({.saturation = 0});
    const Bgr grey = PixelAt(Rgb24(pattern, 9), w, h, yellowX, y);
    EXPECT_NEAR(grey.r, grey.b, 2);
    EXPECT_NEAR(grey.r, grey.g, 2);

    pattern.SetAdjustments({.hue = 180});
    const Bgr turned = PixelAt(Rgb24(pattern, 9), w, h, yellowX, y);
    EXPECT_GT(turned.b, turned.r);  // yellow turns towards blue

    // The counter strip is data, not picture: it survives any adjustment.
    pattern.SetAdjustments({.brightness = -100, .contrast = 0, .saturation = 0, .hue = 90});
    EXPECT_EQ(testsupport::ReadFrameCounterDib(Rgb24(pattern, 31337).data(), w, h, 24), 31337u);
}

TEST(TestPattern, TinyAndOddSizesStayInsideTheirBuffers) {
    for (auto [w, h] : {std::pair{2, 2}, std::pair{3, 5}, std::pair{17, 9}, std::pair{33, 31}, std::pair{161, 7}}) {
        TestPattern pattern(w, h);
        for (VideoSubtype subtype : {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32}) {
            const size_t size = ImageSize(subtype, w, h);
            // The render calls take a pointer and no size, so the 64 guard bytes behind the
            // picture are the way to notice an overrun.
            std::vector<uint8_t> buffer(size + 64, 0xAB);
            // Ten digits, and more than a signed 32-bit integer holds, so the number is at its
            // widest in pictures that have no room for it.
            if (subtype == VideoSubtype::YUY2) pattern.RenderYuy2(4000000000u, buffer.data());
            if (subtype == VideoSubtype::RGB24) pattern.RenderRgb24(4000000000u, buffer.data());
            if (subtype == VideoSubtype::RGB32) pattern.RenderRgb32(4000000000u, buffer.data());
            for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << w << 'x' << h;
        }
    }
}

TEST(TestPatternSource, RendersTheCameraFormatsOnly) {
    for (VideoSubtype subtype : {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32}) {
        auto source = TestPatternSource::Create(subtype, 176, 144);
        ASSERT_TRUE(source);
        std::vector<uint8_t> buffer(source->MaxFrameSize());
        EXPECT_EQ(source->Render(3, buffer.data(), buffer.size()), ImageSize(subtype, 176, 144));
        // One byte less than MaxFrameSize must give 0, which also pins that size as exact for
        // these uncompressed formats.
        EXPECT_EQ(source->Render(3, buffer.data(), buffer.size() - 1), 0u);
    }
    EXPECT_FALSE(TestPatternSource::Create(VideoSubtype::NV12, 176, 144));
}

}  // namespace
}  // namespace dshow
