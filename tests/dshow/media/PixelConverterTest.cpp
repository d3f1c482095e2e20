/*
 * Checks PixelConverter against a picture whose right answer is known. PatternAs renders the test
 * pattern in the case's input layout, the converter turns it into RGB24 and RGB32, and CompareDibs
 * measures the distance to the pattern's own RGB24 rendering of the same frame. The frame counter
 * in the picture shows that content and orientation survived. Separate tests cover top-down input,
 * upright output, and the formats and buffer sizes that must be refused.
 */
#include "dshow/media/PixelConverter.h"

#include "support/FrameCounterReader.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/media/PictureFormats.h"

#include <gtest/gtest.h>

namespace dshow {
namespace {

struct ConversionCase {
    VideoSubtype input;
    int width;
    int height;
    double maxMean;         // quantisation (RGB555/565) and chroma subsampling cost a little
    double maxFarFraction;  // chroma is shared across bar edges and the grey overlays
};

// GoogleTest prints a parameter through this operator, so a failing case shows up as its format
// and size and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const ConversionCase& c) {
    return os << InfoOf(c.input).name << ' ' << c.width << 'x' << c.height;
}

// Holds no state; it exists to tie TEST_P to the list of cases at the instantiation below.
class PixelConverterTest : public ::testing::TestWithParam<ConversionCase> {};

// The input picture of the case, built from the pattern's own YUY2 or RGB24 rendering.
std::vector<uint8_t> PatternAs(const TestPattern& pattern, VideoSubtype subtype, uint32_t frame) {
    const int w = pattern.Width(), h = pattern.Height();
    // RGB layouts are repacked from the RGB24 rendering and YUV layouts from the YUY2 one. The
    // converter under test takes no part in making its own input.
    if (InfoOf(subtype).isRgb) {
        std::vector<uint8_t> rgb24(ImageSize(VideoSubtype::RGB24, w, h));
        pattern.RenderRgb24(frame, rgb24.data());
        return subtype == VideoSubtype::RGB24 ? rgb24 : testing::RepackRgb24(rgb24, w, h, subtype);
    }
    std::vector<uint8_t> yuy2(ImageSize(VideoSubtype::YUY2, w, h));
    pattern.RenderYuy2(frame, yuy2.data());
    return subtype == VideoSubtype::YUY2 ? yuy2 : testing::RepackYuy2(yuy2, w, h, subtype);
}

TEST_P(PixelConverterTest, MatchesThePatternsOwnRgbInBothOutputs) {
    const ConversionCase c = GetParam();
    TestPattern pattern(c.width, c.height);
    // None of the four bytes is zero, so a counter that lost one of them would not match.
    const uint32_t frame = 0x5A5A1234;
    const auto input = PatternAs(pattern, c.input, frame);
    std::vector<uint8_t> expected(ImageSize(VideoSubtype::RGB24, c.width, c.height));
    pattern.RenderRgb24(frame, expected.data());

    for (VideoSubtype output : {VideoSubtype::RGB24, VideoSubtype::RGB32}) {
        auto converter = PixelConverter::Create(c.input, c.width, c.height, output);
        ASSERT_TRUE(converter);
        // The test helpers and the converter work out the size separately; if they disagreed, the
        // comparison below would be of misread data.
        ASSERT_EQ(converter->InputSize(), input.size());
        const int bits = InfoOf(output).bitsPerPixel;
        // Guard bytes catch a write past the padded last row.
        std::vector<uint8_t> out(converter->OutputSize() + 16, 0xCD);
        // The converter is told the size without the guard bytes, so touching them means it wrote
        // past the limit it was given.
        ASSERT_TRUE(converter->Convert(input.data(), input.size(), out.data(), converter->OutputSize()));
        for (size_t i = converter->OutputSize(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD);

        // The reference is the 24-bit rendering for both outputs; CompareDibs steps through each
        // side with its own pixel size.
        const auto diff = testing::CompareDibs(out.data(), bits, expected.data(), 24, c.width, c.height);
        EXPECT_LE(diff.meanAbs, c.maxMean) << InfoOf(output).name;
        EXPECT_LE(diff.farFraction, c.maxFarFraction) << InfoOf(output).name;
        // The counter strip sits at the top of the picture, so reading it from a bottom-up
        // DIB proves the orientation.
        EXPECT_EQ(testsupport::ReadFrameCounterDib(out.data(), c.width, c.height, bits), frame) << InfoOf(output).name;
    }
}

// The last two numbers are the allowed mean difference and the allowed share of far pixels. RGB24
// and RGB32 lose nothing, so they get zero. Dropping three low bits moves a channel by at most 7,
// well under the 40 that counts as far, so RGB555 and RGB565 get a mean limit but no far pixels.
// I420 and NV12 also share chroma between rows, which is why their share at 320x240 is twice that
// of the packed YUV formats.
INSTANTIATE_TEST_SUITE_P(
    EveryInput, PixelConverterTest,
    ::testing::Values(ConversionCase{VideoSubtype::YUY2, 320, 240, 2.5, 0.01},
                      ConversionCase{VideoSubtype::UYVY, 320, 240, 2.5, 0.01},
                      ConversionCase{VideoSubtype::YVYU, 320, 240, 2.5, 0.01},
                      ConversionCase{VideoSubtype::I420, 320, 240, 2.5, 0.02},
                      ConversionCase{VideoSubtype::NV12, 320, 240, 2.5, 0.02},
                      ConversionCase{VideoSubtype::RGB555, 320, 240, 5.0, 0.0},
                      ConversionCase{VideoSubtype::RGB565, 320, 240, 4.0, 0.0},
                      ConversionCase{VideoSubtype::RGB24, 320, 240, 0.0, 0.0},
                      ConversionCase{VideoSubtype::RGB32, 320, 240, 0.0, 0.0},
                      // Odd sizes: DIB rows padded to 4 bytes, half chroma pairs and rows. Small pictures
                      // have more bar edges per pixel, hence the wider margins.
                      ConversionCase{VideoSubtype::RGB24, 161, 121, 0.0, 0.0},
                      ConversionCase{VideoSubtype::RGB565, 175, 99, 4.0, 0.0},
                      ConversionCase{VideoSubtype::YUY2, 161, 121, 3.5, 0.06},
                      ConversionCase{VideoSubtype::I420, 161, 121, 3.5, 0.06},
                      ConversionCase{VideoSubtype::NV12, 163, 97, 3.5, 0.06}));

TEST(PixelConverter, TopDownRgbInputGivesTheSamePictureAsBottomUp) {
    // A row of 162 pixels has 486 bytes and is padded to 488, so a flip that ignored the stride
    // would shear the picture.
    const int w = 162, h = 90;
    TestPattern pattern(w, h);
    std::vector<uint8_t> bottomUp(ImageSize(VideoSubtype::RGB24, w, h));
    pattern.RenderRgb24(77, bottomUp.data());
    const auto topDown = testing::FlipRows(bottomUp, RowStride(VideoSubtype::RGB24, w), h);

    // The last argument declares the input rows top-down; the output is still expected bottom-up.
    auto converter = PixelConverter::Create(VideoSubtype::RGB24, w, h, VideoSubtype::RGB32, true);
    ASSERT_TRUE(converter);
    std::vector<uint8_t> out(converter->OutputSize());
    ASSERT_TRUE(converter->Convert(topDown.data(), topDown.size(), out.data(), out.size()));
    const auto diff = testing::CompareDibs(out.data(), 32, bottomUp.data(), 24, w, h);
    // Going from RGB24 to RGB32 copies the colour bytes, so the difference has to be exactly zero.
    EXPECT_EQ(diff.meanAbs, 0.0);
}

TEST(PixelConverter, UprightOutputIsTheBottomUpPictureTurnedOver) {
    const int w = 161, h = 121;
    TestPattern pattern(w, h);
    // One input per route: libyuv in one call, libyuv through the 32-bit strip (packed YUV to
    // RGB24), a plain row copy, and libswscale.
    for (VideoSubtype input : {VideoSubtype::I420, VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::YVYU}) {
        const auto picture = PatternAs(pattern, input, 9);
        for (VideoSubtype output : {VideoSubtype::RGB24, VideoSubtype::RGB32}) {
            auto bottomUp = PixelConverter::Create(input, w, h, output);
            // The first flag leaves the input bottom-up, the second asks for output rows from the
            // top down.
            auto upright = PixelConverter::Create(input, w, h, output, false, true);
            ASSERT_TRUE(bottomUp && upright);
            std::vector<uint8_t> expected(bottomUp->OutputSize()), out(upright->OutputSize());
            ASSERT_TRUE(bottomUp->Convert(picture.data(), picture.size(), expected.data(), expected.size()));
            ASSERT_TRUE(upright->Convert(picture.data(), picture.size(), out.data(), out.size()));
            // Turning the rows over must not change a single byte, so this compares the whole
            // buffers, padding included, for each route.
            EXPECT_EQ(out, testing::FlipRows(expected, RowStride(output, w), h))
                << InfoOf(input).name << " to " << InfoOf(output).name;
        }
    }
}

TEST(PixelConverter, RefusesWhatItCannotDo) {
    // The output must be an RGB format, compressed input is not accepted here, and a picture needs
    // a width above zero.
    EXPECT_FALSE(PixelConverter::Create(VideoSubtype::YUY2, 64, 48, VideoSubtype::YUY2));
    EXPECT_FALSE(PixelConverter::Create(VideoSubtype::MJPG, 64, 48, VideoSubtype::RGB24));
    EXPECT_FALSE(PixelConverter::Create(VideoSubtype::YUY2, 0, 48, VideoSubtype::RGB24));

    auto converter = PixelConverter::Create(VideoSubtype::YUY2, 64, 48, VideoSubtype::RGB24);
    ASSERT_TRUE(converter);
    std::vector<uint8_t> in(converter->InputSize()), out(converter->OutputSize());
    // Each buffer in turn is one byte short. The final call with the exact sizes succeeds, which
    // shows that the missing byte alone caused the refusals.
    EXPECT_FALSE(converter->Convert(in.data(), in.size() - 1, out.data(), out.size()));
    EXPECT_FALSE(converter->Convert(in.data(), in.size(), out.data(), out.size() - 1));
    EXPECT_TRUE(converter->Convert(in.data(), in.size(), out.data(), out.size()));
}

}  // namespace
}  // namespace dshow
