// The emulated camera's own parts that need no VM: its descriptors fit what gadgetfs sends,
// and its spliced MJPEG frames are the very bytes a whole coding of the picture gives, a
// JPEG without Huffman tables that carries the frame's number.
#include "uvc/CameraPictureCheck.h"
#include "uvc/camera/MjpegSplicer.h"
#include "uvc/camera/UvcLayout.h"

#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/media/MjpegDecoder.h"
#include "support/FrameCounterReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace uvctest {
namespace {

TEST(EmulatedCameraLayout, EachConfigurationFitsOneControlTransferAndStatesItsLength)
{
    const uvccamera::Descriptors descriptors = uvccamera::MakeDescriptors();
    for (const std::vector<std::uint8_t>* config : {&descriptors.fullSpeedConfig, &descriptors.highSpeedConfig}) {
        EXPECT_LE(config->size(), 256u);
        EXPECT_EQ(std::size_t((*config)[2] | (*config)[3] << 8), config->size());
        // The descriptors chain to the end: each one's length leads to the next.
        std::size_t at = 0;
        while (at < config->size() && (*config)[at] > 0)
            at += (*config)[at];
        EXPECT_EQ(at, config->size());
    }
    EXPECT_EQ(descriptors.device.size(), 18u);
}

TEST(EmulatedCameraMjpeg, ASplicedFrameIsTheWholeCodingOfItsPicture)
{
    const int width = 320, height = 240;
    dshow::TestPattern pattern(width, height);
    std::vector<std::uint8_t> base(std::size_t(width) * height * 2), picture(base.size());
    pattern.RenderYuy2(0, base.data());
    pattern.RenderYuy2(1234, picture.data());

    uvccamera::MjpegSplicer fromBase(width, height, 85), whole(width, height, 85);
    fromBase.SetBase(base.data());
    whole.SetBase(picture.data());
    std::vector<std::uint8_t> spliced, coded;
    fromBase.Encode(picture.data(), spliced);
    whole.Encode(picture.data(), coded); // nothing differs from its base: every MCU as coded whole
    EXPECT_TRUE(spliced == coded);

    const std::vector<std::uint8_t> huffmanTables = {0xFF, 0xC4};
    EXPECT_EQ(std::search(spliced.begin(), spliced.end(), huffmanTables.begin(), huffmanTables.end()),
              spliced.end());
    EXPECT_EQ(CameraPictureCheck::FrameOfJpeg(spliced.data(), spliced.size()), 1234u);
    auto decoder = dshow::MjpegDecoder::Create(dshow::VideoSubtype::RGB24);
    ASSERT_TRUE(decoder);
    std::vector<std::uint8_t> rgb(dshow::ImageSize(dshow::VideoSubtype::RGB24, width, height));
    ASSERT_TRUE(decoder->Decode(spliced.data(), spliced.size(), width, height, rgb.data(), rgb.size()));
    CameraPictureCheck check;
    const CheckedPicture checked = check.Check(rgb.data(), width, height);
    EXPECT_EQ(checked.frame, 1234u);
    EXPECT_LE(checked.difference, CameraPictureCheck::kMostDifference);
}

} // namespace
} // namespace uvctest
