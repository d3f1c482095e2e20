// The frame effects on small hand-made 24-bit frames, pixel by pixel.
#include "app/FrameEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

using Pixel = std::array<int, 3>; // blue, green, red

TBitmap& MakeFrame(TBitmap& frame, int width, int height, const std::function<Pixel(int, int)>& paint)
{
    frame.PixelFormat = pf24bit;
    frame.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(frame.ScanLine[y]);
        for (int x = 0; x < width; ++x) {
            const Pixel p = paint(x, y);
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<std::uint8_t>(p[c]);
        }
    }
    return frame;
}

Pixel PixelAt(TBitmap& frame, int x, int y)
{
    const auto* row = static_cast<const std::uint8_t*>(frame.ScanLine[y]);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

std::vector<Pixel> AllPixels(TBitmap& frame)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x)
            pixels.push_back(PixelAt(frame, x, y));
    return pixels;
}

Pixel Uniform(int v) { return {v, v, v}; }

Pixel Varied(int x, int y) { return {(x * 37 + y * 11) % 256, (x * 5 + y * 91) % 256, (x * 73 + y * 3) % 256}; }

TEST(FrameEffects, UniformFrameGivesBlackInsideAndAWhiteBorder)
{
    TBitmap frame;
    MakeFrame(frame, 5, 4, [](int x, int y) { return Pixel{64, x * 10, y * 20}; });
    ASSERT_TRUE(ApplyFrameEffect(frame, feEdges));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(PixelAt(frame, x, y), Uniform(border ? 255 : 0)) << x << "," << y;
        }
}

TEST(FrameEffects, EdgeValuesBelowSaturationAreTheSumOfBothGradients)
{
    // Blue 10 in the centre only: each of the eight neighbours sees a gradient sum of 20.
    TBitmap frame;
    MakeFrame(frame, 3, 3, [](int x, int y) { return Pixel{x == 1 && y == 1 ? 10 : 0, 99, 99}; });
    ASSERT_TRUE(ApplyFrameEffect(frame, feEdges));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(frame, x, y), Uniform(x == 1 && y == 1 ? 0 : 20)) << x << "," << y;

    TBitmap single;
    MakeFrame(single, 1, 1, [](int, int) { return Pixel{255, 255, 255}; });
    ASSERT_TRUE(ApplyFrameEffect(single, feEdges));
    EXPECT_EQ(PixelAt(single, 0, 0), Uniform(0));
}

TEST(FrameEffects, EveryPixelIsTheClippedSumOfItsGradients)
{
    TBitmap frame;
    MakeFrame(frame, 17, 13, [](int x, int y) { return Pixel{(x * x * 7 + y * 29) % 256, 0, 0}; });
    BluePlane.Load(frame);
    std::vector<Pixel> expected;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            expected.push_back(Uniform(std::min(255, GradientY(x, y) + GradientX(x, y))));
    ASSERT_TRUE(ApplyFrameEffect(frame, feEdges));
    EXPECT_EQ(AllPixels(frame), expected);
}

TEST(FrameEffects, GradientsClipAboveButNotBelow)
{
    // Top row blue 255, the rest 0: at the centre the row above outweighs the row below.
    TBitmap frame;
    MakeFrame(frame, 3, 3, [](int, int y) { return Pixel{y == 0 ? 255 : 0, 0, 0}; });
    BluePlane.Load(frame);
    EXPECT_EQ(GradientY(1, 1), 1020);
    EXPECT_EQ(GradientX(1, 1), 0);
    EXPECT_EQ(GradientY(1, 2), 0);
    EXPECT_EQ(GradientX(0, 0), 255); // 2 * 255 on the right, nothing on the left
    EXPECT_EQ(GradientX(2, 0), 510); // nothing on the right, 2 * 255 on the left
}

TEST(FrameEffects, CellsBeyondASmallerFrameCountAsZero)
{
    TBitmap large, small;
    ApplyFrameEffect(MakeFrame(large, 8, 8, [](int, int) { return Uniform(255); }), feEdges);
    MakeFrame(small, 3, 3, [](int, int) { return Uniform(0); });
    ASSERT_TRUE(ApplyFrameEffect(small, feEdges));
    EXPECT_EQ(AllPixels(small), std::vector<Pixel>(9, Uniform(0)));
}

TEST(FrameEffects, FramesBeyondTheTableSizeAreStillProcessed)
{
    TBitmap frame;
    MakeFrame(frame, 1400, 3, [](int, int) { return Uniform(100); });
    ASSERT_TRUE(ApplyFrameEffect(frame, feEdges));
    for (int x : {700, 1299, 1300, 1398})
        EXPECT_EQ(PixelAt(frame, x, 1), Uniform(0)) << x;
    EXPECT_EQ(PixelAt(frame, 1399, 1), Uniform(255));
}

TEST(FrameEffects, NegativeGreyAndNormal)
{
    TBitmap frame, original;
    MakeFrame(original, 7, 5, Varied);
    MakeFrame(frame, 7, 5, Varied);
    ASSERT_TRUE(ApplyFrameEffect(frame, feNegative));
    EXPECT_EQ(PixelAt(frame, 2, 3), (Pixel{255 - Varied(2, 3)[0], 255 - Varied(2, 3)[1], 255 - Varied(2, 3)[2]}));
    ASSERT_TRUE(ApplyFrameEffect(frame, feNegative));
    EXPECT_EQ(AllPixels(frame), AllPixels(original));

    ASSERT_TRUE(ApplyFrameEffect(frame, feNormal));
    EXPECT_EQ(AllPixels(frame), AllPixels(original));

    TBitmap grey;
    MakeFrame(grey, 3, 1, [](int x, int) {
        return std::array{Pixel{10, 20, 30}, Pixel{255, 0, 0}, Pixel{0, 255, 0}}[std::size_t(x)];
    });
    ASSERT_TRUE(ApplyFrameEffect(grey, feGrey));
    EXPECT_EQ(AllPixels(grey), (std::vector<Pixel>{Uniform(30), Uniform(0), Uniform(0)}));
}

TEST(FrameEffects, StopNoSelectionAndOtherFormatsLeaveTheFrameUnshown)
{
    for (int index : {int{feStop}, -1, 5}) {
        TBitmap frame, original;
        MakeFrame(frame, 4, 4, Varied);
        MakeFrame(original, 4, 4, Varied);
        EXPECT_FALSE(ApplyFrameEffect(frame, index)) << index;
        EXPECT_EQ(AllPixels(frame), AllPixels(original)) << index;
    }
    TBitmap wide;
    wide.PixelFormat = pf32bit;
    wide.SetSize(4, 4);
    EXPECT_FALSE(ApplyFrameEffect(wide, feNegative));
}

} // namespace
