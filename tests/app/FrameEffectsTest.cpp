// The frame effects on small hand-made 24-bit frames, pixel by pixel, and every
// instruction set's effects against a plain transcription of their definition.
#include "app/EffectKernels.h"
#include "app/FrameEffects.h"
#include "support/EffectDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// The counter is a function-local static, so operator new can use it even for allocations made
// while other globals are still being initialised.
std::atomic<long>& Allocations()
{
    static std::atomic<long> count{0};
    return count;
}

} // namespace

// Counts every allocation of the test program, so that a test can show a frame allocates
// nothing.
void* operator new(std::size_t size)
{
    ++Allocations();
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete have to hand it
// to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Pixel = std::array<int, 3>; // blue, green, red

// Scan lines are padded to 4 bytes; the padding is filled with this, so that a write
// beyond the last pixel shows.
constexpr std::uint8_t kPadding = 0xA5;
// Rounds the 3 bytes per pixel up to a multiple of 4: width 5 gives 15 + 3 = 18, masked to 16;
// width 4 gives 12 + 3 = 15, masked to 12, so no padding.
std::size_t RowBytes(int width) { return (std::size_t(3) * std::size_t(width) + 3) & ~std::size_t(3); }

// Paints the frame from a function of the coordinates, which has to give channels of 0 to 255
// because they are narrowed to bytes. Returning the frame lets a call be nested in
// ApplyFrameEffect.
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
        std::fill(row + 3 * width, row + RowBytes(width), kPadding);
    }
    return frame;
}

Pixel PixelAt(TBitmap& frame, int x, int y)
{
    const auto* row = static_cast<const std::uint8_t*>(frame.ScanLine[y]);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

// Row by row from the top, x running fastest; expected lists compared with this one have to be
// built in the same order.
std::vector<Pixel> AllPixels(TBitmap& frame)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x)
            pixels.push_back(PixelAt(frame, x, y));
    return pixels;
}

Pixel Uniform(int v) { return {v, v, v}; }

// The frame's blue bytes into BluePlane, as the edge effect copies them.
void LoadBluePlane(TBitmap& frame)
{
    // Sizes the plane for this frame before its rows are loaded. The plane is shared by the tests,
    // and GradientX and GradientY take their values from it, so a test calls this before asking
    // for gradients.
    BluePlane.Prepare(frame.Width, frame.Height);
    for (int y = 0; y < frame.Height; ++y)
        BluePlane.LoadRow(y, static_cast<const std::uint8_t*>(frame.ScanLine[y]));
}

// Gives the channels different values, so a mixed-up channel shows: (2, 3) is blue 107, green 27,
// red 155.
Pixel Varied(int x, int y) { return {(x * 37 + y * 11) % 256, (x * 5 + y * 91) % 256, (x * 73 + y * 3) % 256}; }

TEST(FrameEffects, UniformFrameGivesBlackInsideAndAWhiteBorder)
{
    TBitmap frame;
    // Green and red vary while blue stays at 64, so black inside also shows that the edges come
    // from blue alone.
    MakeFrame(frame, 5, 4, [](int x, int y) { return Pixel{64, x * 10, y * 20}; });
    ASSERT_TRUE(ApplyFrameEffect(frame, feEdges));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Neighbours outside the frame count as 0. At (2, 0) the row below weighs 64 + 2 * 64
            // + 64 = 256 against nothing above, which saturates; the corner (0, 0) gets 192 from
            // each direction, 384 in all.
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
    // A corner gets 10 from each gradient; a side neighbour gets 2 * 10 from one and 0 from the
    // other. The centre pixel has no weight in its own result, so it turns black.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(frame, x, y), Uniform(x == 1 && y == 1 ? 0 : 20)) << x << "," << y;

    TBitmap single;
    MakeFrame(single, 1, 1, [](int, int) { return Pixel{255, 255, 255}; });
    ASSERT_TRUE(ApplyFrameEffect(single, feEdges));
    // With no neighbours at all, both gradients are 0 whatever the pixel's own value.
    EXPECT_EQ(PixelAt(single, 0, 0), Uniform(0));
}

TEST(FrameEffects, EveryPixelIsTheClippedSumOfItsGradients)
{
    TBitmap frame;
    MakeFrame(frame, 17, 13, [](int x, int y) { return Pixel{(x * x * 7 + y * 29) % 256, 0, 0}; });
    // The plane has to be loaded before the effect runs, since the effect overwrites the blue
    // bytes in place.
    LoadBluePlane(frame);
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
    LoadBluePlane(frame);
    // Below minus above is 0 - (255 + 2 * 255 + 255) = -1020, and the magnitude comes back
    // uncapped; only positive values are limited to 255.
    EXPECT_EQ(GradientY(1, 1), 1020);
    EXPECT_EQ(GradientX(1, 1), 0);
    EXPECT_EQ(GradientY(1, 2), 0);
    EXPECT_EQ(GradientX(0, 0), 255); // 2 * 255 on the right, nothing on the left
    EXPECT_EQ(GradientX(2, 0), 510); // nothing on the right, 2 * 255 on the left
}

TEST(FrameEffects, CellsBeyondASmallerFrameCountAsZero)
{
    TBitmap large, small;
    // Fills the shared plane with 255 first. If the 3x3 black frame read leftovers beyond its own
    // edge, its border would turn white.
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
    // These columns lie on both sides of 1300. In the middle row each has equal neighbours on
    // opposite sides, so the gradients cancel.
    for (int x : {700, 1299, 1300, 1398})
        EXPECT_EQ(PixelAt(frame, x, 1), Uniform(0)) << x;
    // The last column has nothing to its right: 0 - 4 * 100 = -400, whose magnitude saturates.
    EXPECT_EQ(PixelAt(frame, 1399, 1), Uniform(255));
}

TEST(FrameEffects, NegativeGreyAndNormal)
{
    TBitmap frame, original;
    MakeFrame(original, 7, 5, Varied);
    MakeFrame(frame, 7, 5, Varied);
    ASSERT_TRUE(ApplyFrameEffect(frame, feNegative));
    EXPECT_EQ(PixelAt(frame, 2, 3), (Pixel{255 - Varied(2, 3)[0], 255 - Varied(2, 3)[1], 255 - Varied(2, 3)[2]}));
    // A second negative restores the frame, as 255 - (255 - v) = v.
    ASSERT_TRUE(ApplyFrameEffect(frame, feNegative));
    EXPECT_EQ(AllPixels(frame), AllPixels(original));

    ASSERT_TRUE(ApplyFrameEffect(frame, feNormal));
    EXPECT_EQ(AllPixels(frame), AllPixels(original));

    TBitmap grey;
    MakeFrame(grey, 3, 1, [](int x, int) {
        return std::array{Pixel{10, 20, 30}, Pixel{255, 0, 0}, Pixel{0, 255, 0}}[std::size_t(x)];
    });
    ASSERT_TRUE(ApplyFrameEffect(grey, feGrey));
    // Grey copies the red byte to the other two, so 10, 20, 30 becomes 30, and pure blue and pure
    // green become black.
    EXPECT_EQ(AllPixels(grey), (std::vector<Pixel>{Uniform(30), Uniform(0), Uniform(0)}));
}

TEST(FrameEffects, StopNoSelectionAndOtherFormatsLeaveTheFrameUnshown)
{
    for (int index : {int{feStop}, -1, 5}) {
        TBitmap frame, original;
        MakeFrame(frame, 4, 4, Varied);
        // Painted by the same function, as a reference showing that a refused index changes no
        // pixel.
        MakeFrame(original, 4, 4, Varied);
        EXPECT_FALSE(ApplyFrameEffect(frame, index)) << index;
        EXPECT_EQ(AllPixels(frame), AllPixels(original)) << index;
    }
    TBitmap wide;
    wide.PixelFormat = pf32bit;
    wide.SetSize(4, 4);
    // The effect is a valid one, so the refusal comes from the pixel format.
    EXPECT_FALSE(ApplyFrameEffect(wide, feNegative));
}

// Frames in the order they reach the effects: frames beyond the definition's 1300 x 1300
// table first, so that every smaller one after them finds a plane that held more.
struct FrameCase {
    std::string name;
    int width;
    int height;
    std::function<Pixel(int, int)> paint;
};

// Hashes the coordinates, so a frame can be painted again with identical pixels for each kernel
// and effect. The unsigned products wrap by definition, and the channels are the three lowest
// bytes of the result.
Pixel Noise(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h ^= h >> 13;
    return {int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255)};
}

// Blue blocks of 0 and 255: across a block edge a gradient reaches -1020, which the
// clipping leaves above 255.
Pixel Blocks(int x, int y) { return {((x / 3 + y / 2) & 1) != 0 ? 255 : 0, x & 255, y & 255}; }

std::vector<FrameCase> FrameCases()
{
    std::vector<FrameCase> cases = {
        {"1920x1080 camera", 1920, 1080, Noise},
        {"1400x3 wider than the table", 1400, 3, Noise},
        {"3x1400 taller than the table", 3, 1400, Blocks},
        {"640x480 blocks", 640, 480, Blocks},
        {"37x29 odd width", 37, 29, Noise},
        {"3x3 uniform", 3, 3, [](int, int) { return Uniform(200); }},
        {"2x2", 2, 2, Noise},
        {"1x1", 1, 1, Noise},
        {"9x1 one row", 9, 1, Blocks},
        {"1x9 one column", 1, 9, Blocks},
    };
    // Every row length up to a few vector widths, so that each tail of the loops runs.
    for (int width = 1; width <= 70; ++width)
        cases.push_back({std::to_string(width) + "x4", width, 4, width % 2 != 0 ? Noise : Blocks});
    return cases;
}

bool PaddingIntact(TBitmap& frame)
{
    for (int y = 0; y < frame.Height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(frame.ScanLine[y]);
        // For a width divisible by 4 the range is empty and the check passes trivially.
        if (!std::all_of(row + 3 * frame.Width, row + RowBytes(frame.Width), [](std::uint8_t b) { return b == kPadding; }))
            return false;
    }
    return true;
}

TEST(FrameEffects, EveryInstructionSetGivesTheDefinitionsBytes)
{
    // front() on the next line needs a non-empty list, so this check ends the test instead of
    // continuing.
    ASSERT_FALSE(AvailableEffectKernels().empty());
    EXPECT_STREQ(AvailableEffectKernels().front().Name, "portable");
    // 1920 is the largest width or height among the cases.
    effectdefinition::EdgeTable table(1920);
    // Positive gradients stop at 255, so a larger value proves that some case reached a negative
    // one below -255. Without it the test could pass without exercising that rule.
    bool clippedBelow = false;
    for (const TEffectKernels& kernels : AvailableEffectKernels())
        for (const FrameCase& c : FrameCases())
            for (int effect : {int{feEdges}, int{feNegative}, int{feNormal}, int{feGrey}}) {
                SCOPED_TRACE(std::string(kernels.Name) + ", " + c.name + ", effect " + std::to_string(effect));
                TBitmap actual;
                MakeFrame(actual, c.width, c.height, c.paint);
                // Taken before the effect runs, because the effect changes the frame in place.
                effectdefinition::Picture expected = effectdefinition::PictureOf(actual);
                effectdefinition::Apply(expected, effect, table);
                ASSERT_TRUE(ApplyFrameEffect(actual, effect, kernels));
                ASSERT_EQ(effectdefinition::PictureOf(actual).bytes, expected.bytes);
                ASSERT_TRUE(PaddingIntact(actual));
                if (effect != feEdges)
                    continue;
                // The plane keeps the frame for the gradients, with nothing beyond it.
                for (int y = -1; y <= c.height; ++y)
                    for (int x = -1; x <= c.width; ++x) {
                        // The loops go one cell past each side. Such a cell can still have
                        // neighbours inside the frame, so its gradient need not be 0, but both
                        // readings have to agree.
                        ASSERT_EQ(GradientY(x, y), table.GradientY(x, y)) << x << "," << y;
                        ASSERT_EQ(GradientX(x, y), table.GradientX(x, y)) << x << "," << y;
                        clippedBelow = clippedBelow || GradientY(x, y) > 255 || GradientX(x, y) > 255;
                    }
            }
    EXPECT_TRUE(clippedBelow) << "no case has a gradient below -255";
}

TEST(FrameEffects, FramesAllocateNothingOnceThePlaneIsLargeEnough)
{
    TBitmap camera, large, small;
    MakeFrame(camera, 1300, 1300, Noise);
    MakeFrame(large, 1920, 1080, Noise);
    MakeFrame(small, 640, 480, Noise);
    for (const TEffectKernels& kernels : AvailableEffectKernels()) {
        SCOPED_TRACE(kernels.Name);
        // A new plane for each kernel set, made before counting starts, so growth caused by one
        // set cannot hide an allocation by the next.
        TBluePlane plane;
        const auto allocationsFor = [&](TBitmap& frame) {
            // Only the three kernel calls lie between the two readings; the assertions stay
            // outside, where their own allocations do not count.
            const long before = Allocations();
            kernels.Edges(frame, plane);
            kernels.Negative(frame);
            kernels.Grey(frame);
            return Allocations() - before;
        };
        // 1300 * 1300 = 1,690,000 cells fit the plane as constructed, while 1920 * 1080 =
        // 2,073,600 do not and make it grow. The smaller frame afterwards reuses that memory.
        EXPECT_EQ(allocationsFor(camera), 0);
        EXPECT_EQ(allocationsFor(large), 1); // the plane grows once
        EXPECT_EQ(allocationsFor(large), 0);
        EXPECT_EQ(allocationsFor(small), 0);
    }
    // The same check through ApplyFrameEffect, including feStop, which is refused and must not
    // allocate either.
    const long before = Allocations();
    for (int effect = feEdges; effect <= feStop; ++effect)
        ApplyFrameEffect(small, effect);
    EXPECT_EQ(Allocations() - before, 0);
}

} // namespace
