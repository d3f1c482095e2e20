/*
 * Checks that MjpegDecoder turns JPEG frames back into the picture they were made from.
 * TestPatternSource renders a numbered frame as JPEG, the decoder writes it out as a DIB, and the
 * result is held against the pattern's direct RGB24 rendering and the frame counter drawn into the
 * picture. Another test hands a frame to the ffmpeg command line as an outside judge, and the rest
 * feed the decoder wrong sizes, garbage, padded and truncated data.
 */
#include "dshow/media/MjpegDecoder.h"

#include "support/FrameCounterReader.h"
#include "dshow/devices/virtual/TestPatternSource.h"
#include "dshow/media/PictureFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace dshow {
namespace {

TEST(Mjpeg, RoundTripKeepsThePictureAndItsCounter) {
    // The odd size leaves partly filled JPEG blocks at the right and bottom edges, and an RGB24
    // row of 483 bytes that a DIB pads to 484.
    for (auto [w, h] : {std::pair{320, 240}, std::pair{161, 121}}) {
        auto source = TestPatternSource::Create(VideoSubtype::MJPG, w, h);
        ASSERT_TRUE(source);
        std::vector<uint8_t> jpeg(source->MaxFrameSize());
        std::vector<uint8_t> expected(ImageSize(VideoSubtype::RGB24, w, h));
        source->Pattern().RenderRgb24(4242, expected.data());

        for (VideoSubtype output : {VideoSubtype::RGB24, VideoSubtype::RGB32}) {
            auto decoder = MjpegDecoder::Create(output);
            ASSERT_TRUE(decoder);
            std::vector<uint8_t> out(ImageSize(output, w, h));
            const int bits = InfoOf(output).bitsPerPixel;
            for (uint32_t frame : {4242u, 4243u}) {  // a second frame through the same decoder
                const size_t size = source->Render(frame, jpeg.data(), jpeg.size());
                ASSERT_GT(size, 2u);
                EXPECT_EQ(jpeg[0], 0xFF);  // SOI marker
                EXPECT_EQ(jpeg[1], 0xD8);
                ASSERT_TRUE(decoder->Decode(jpeg.data(), size, w, h, out.data(), out.size()));
                EXPECT_EQ(testsupport::ReadFrameCounterDib(out.data(), w, h, bits), frame) << w << 'x' << h;
            }
            // The loop above left frame 4243 in both buffers, so 4242 is rendered and decoded
            // again to match the expected picture.
            const size_t size = source->Render(4242, jpeg.data(), jpeg.size());
            ASSERT_TRUE(decoder->Decode(jpeg.data(), size, w, h, out.data(), out.size()));
            const auto diff = testing::CompareDibs(out.data(), bits, expected.data(), 24, w, h);
            // JPEG is lossy, so the picture may drift a little, while the counter above has to
            // read back exactly.
            EXPECT_LE(diff.meanAbs, 6.0) << w << 'x' << h;
            EXPECT_LE(diff.farFraction, 0.05) << w << 'x' << h;

            // Upright rows are the same picture turned over.
            auto upright = MjpegDecoder::Create(output, true);
            ASSERT_TRUE(upright);
            std::vector<uint8_t> rows(out.size());
            ASSERT_TRUE(upright->Decode(jpeg.data(), size, w, h, rows.data(), rows.size()));
            // Both decoders get the same JPEG, so the rows must agree byte for byte, padding
            // included, without any tolerance.
            EXPECT_EQ(rows, testing::FlipRows(out, RowStride(output, w), h)) << w << 'x' << h;
        }
    }
}

// The camera's JPEG frames are ordinary JPEG pictures: the ffmpeg command line reads them.
TEST(Mjpeg, FramesDecodeWithTheFfmpegCommandLine) {
    const int w = 320, h = 240;
    auto source = TestPatternSource::Create(VideoSubtype::MJPG, w, h);
    ASSERT_TRUE(source);
    std::vector<uint8_t> jpeg(source->MaxFrameSize());
    const size_t size = source->Render(777, jpeg.data(), jpeg.size());
    ASSERT_GT(size, 0u);
    const auto file = std::filesystem::temp_directory_path() / ("mjpeg_test_" + std::to_string(getpid()) + ".jpg");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before ffmpeg opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(size));

    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -i " + file.string() + " -f rawvideo -pix_fmt bgr24 -";
    // A row of 320 pixels takes 960 bytes, already a multiple of 4, so ffmpeg's unpadded rows have
    // the same stride as a DIB.
    std::vector<uint8_t> topDown(size_t(w) * size_t(h) * 3);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    const size_t read = fread(topDown.data(), 1, topDown.size(), pipe);
    const int status = pclose(pipe);
    // Removed before the assertions below, which would leave the test early and the file behind.
    std::filesystem::remove(file);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(read, topDown.size());

    EXPECT_EQ(testsupport::ReadFrameCounterDib(topDown.data(), w, h, 24, true), 777u);
    std::vector<uint8_t> expected(ImageSize(VideoSubtype::RGB24, w, h));
    source->Pattern().RenderRgb24(777, expected.data());
    const auto bottomUp = testing::FlipRows(topDown, size_t(w) * 3, h);
    EXPECT_LE(testing::CompareDibs(bottomUp.data(), 24, expected.data(), 24, w, h).meanAbs, 6.0);
}

TEST(Mjpeg, DecoderRejectsCorruptDataAndAWrongSize) {
    auto source = TestPatternSource::Create(VideoSubtype::MJPG, 160, 120);
    ASSERT_TRUE(source);
    std::vector<uint8_t> jpeg(source->MaxFrameSize());
    const size_t size = source->Render(1, jpeg.data(), jpeg.size());
    auto decoder = MjpegDecoder::Create(VideoSubtype::RGB24);
    ASSERT_TRUE(decoder);
    // Large enough for 320x240, so the first refusal comes from the picture being 160x120 and not
    // from a short buffer.
    std::vector<uint8_t> out(ImageSize(VideoSubtype::RGB24, 320, 240));
    EXPECT_FALSE(decoder->Decode(jpeg.data(), size, 320, 240, out.data(), out.size()));
    const std::vector<uint8_t> garbage(500, 0x42);
    EXPECT_FALSE(decoder->Decode(garbage.data(), garbage.size(), 160, 120, out.data(), out.size()));
    // The same decoder must still work after two failures, and a buffer larger than the picture
    // needs is accepted.
    EXPECT_TRUE(decoder->Decode(jpeg.data(), size, 160, 120, out.data(), out.size()));
    EXPECT_FALSE(MjpegDecoder::Create(VideoSubtype::YUY2));
}

// Some cameras pad their JPEGs with zeros, and USB errors cut them short: a picture is
// decoded whole or not at all.
TEST(Mjpeg, CameraFramesDecodeWholeOrNotAtAll) {
    const int w = 160, h = 120;
    auto source = TestPatternSource::Create(VideoSubtype::MJPG, w, h);
    ASSERT_TRUE(source);
    std::vector<uint8_t> jpeg(source->MaxFrameSize());
    // Render runs before the resize, so it still has the full buffer to write into; the vector
    // then shrinks to the bytes returned.
    jpeg.resize(source->Render(55, jpeg.data(), jpeg.size()));

    std::vector<uint8_t> padded = jpeg;
    padded.resize(padded.size() + 100, 0);
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    std::vector<uint8_t> cutEarly(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 5));

    struct Case {
        const char* name;
        const std::vector<uint8_t>& data;
        bool decodes;
    };
    auto decoder = MjpegDecoder::Create(VideoSubtype::RGB24);
    ASSERT_TRUE(decoder);
    for (const Case& c : {Case{"whole", jpeg, true}, Case{"padded", padded, true}, Case{"cut in half", cut, false},
                          Case{"cut early", cutEarly, false}}) {
        // A fresh zeroed buffer for each case keeps a counter from an earlier picture from being
        // read as this one's.
        std::vector<uint8_t> out(ImageSize(VideoSubtype::RGB24, w, h), 0);
        EXPECT_EQ(decoder->Decode(c.data.data(), c.data.size(), w, h, out.data(), out.size()), c.decodes) << c.name;
        if (c.decodes) {
            EXPECT_EQ(testsupport::ReadFrameCounterDib(out.data(), w, h, 24), 55u) << c.name;
        }
    }
}

}  // namespace
}  // namespace dshow
