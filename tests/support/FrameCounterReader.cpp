/*
 * Turns sampled luma back into a number. One shared reader samples the middle of each block in the
 * strip, and the two format readers only supply a function that finds the luma of a pixel.
 */
#include "support/FrameCounterReader.h"

#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/media/VideoSubtype.h"

namespace testsupport {

std::optional<uint32_t> ReadFrameCounter(int width, int height, const std::function<int(int, int)>& luma) {
    const int block = dshow::TestPattern::CounterBlockWidth(width);
    if (block * dshow::TestPattern::kCounterBlocks > width || height < dshow::TestPattern::CounterStripHeight(height))
        return std::nullopt;
    const int y = dshow::TestPattern::CounterStripHeight(height) / 2;
    // Levels from 80 to 176 decide nothing and make the whole read fail.
    auto bit = [&](int index) -> std::optional<bool> {
        const int level = luma(index * block + block / 2, y);
        if (level < 80) return false;
        if (level > 176) return true;
        return std::nullopt;
    };
    if (bit(0) != std::optional<bool>(true) || bit(1) != std::optional<bool>(false)) return std::nullopt;
    uint32_t value = 0;
    for (int i = dshow::TestPattern::kMarkerBlocks; i < dshow::TestPattern::kCounterBlocks; ++i) {
        const auto b = bit(i);
        if (!b) return std::nullopt;
        // Most significant bit first: blocks white, black, white give 1, 2, 5.
        value = (value << 1) | (*b ? 1u : 0u);
    }
    return value;
}

std::optional<uint32_t> ReadFrameCounterYuy2(const uint8_t* yuy2, int width, int height) {
    const size_t stride = dshow::RowStride(dshow::VideoSubtype::YUY2, width);
    // YUY2 keeps luma in the even bytes, two bytes apart from pixel to pixel.
    return ReadFrameCounter(width, height, [&](int x, int y) { return yuy2[stride * size_t(y) + 2 * size_t(x)]; });
}

std::optional<uint32_t> ReadFrameCounterDib(const uint8_t* dib, int width, int height, int bitsPerPixel,
                                            bool topDown) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return std::nullopt;
    const size_t stride = dshow::RowStride(bitsPerPixel == 24 ? dshow::VideoSubtype::RGB24 : dshow::VideoSubtype::RGB32, width);
    const size_t bytes = size_t(bitsPerPixel / 8);
    return ReadFrameCounter(width, height, [&](int x, int y) {
        // Bottom-up, the top row is stored last: at height 480, y 0 reads row 479.
        const uint8_t* p = dib + stride * size_t(topDown ? y : height - 1 - y) + bytes * size_t(x);
        // Green counts twice, so white gives (255 + 510 + 255) / 4 = 255.
        return (p[0] + 2 * p[1] + p[2]) / 4;
    });
}

}  // namespace testsupport
