#pragma once
// Reads back the frame number that TestPattern writes into its counter strip.
#include <cstdint>
#include <functional>
#include <optional>

namespace testsupport {

// luma(x, y) with y counted from the top of the picture. Empty when the strip's marker is
// missing or a block is neither clearly black nor clearly white.
std::optional<uint32_t> ReadFrameCounter(int width, int height, const std::function<int(int x, int y)>& luma);

std::optional<uint32_t> ReadFrameCounterYuy2(const uint8_t* yuy2, int width, int height);
// A DIB of 24 or 32 bits per pixel, bottom-up unless topDown.
std::optional<uint32_t> ReadFrameCounterDib(const uint8_t* dib, int width, int height, int bitsPerPixel,
                                            bool topDown = false);

}  // namespace testsupport
