#pragma once
// The capture modes a V4L2 node offers, from ENUM_FMT / ENUM_FRAMESIZES / ENUM_FRAMEINTERVALS.
#include "dshow/devices/v4l2/V4l2Io.h"
#include "dshow/media/VideoSubtype.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace dshow {

constexpr int64_t kUnitsPerSecond = 10'000'000;  // frame intervals count 100 ns units
constexpr uint32_t kMaxEnumerated = 256;
constexpr int kMaxSide = 16384;
constexpr size_t kMaxImageBytes = size_t(256) << 20;

struct V4l2Mode {
    uint32_t v4l2Fourcc;
    VideoSubtype subtype;
    int width;
    int height;
    int64_t minFrameInterval;  // fastest rate; 0 when the driver gives no intervals
    int64_t maxFrameInterval;  // slowest rate
    int bitsPerPixel;
    size_t imageSize;          // the sample size; for MJPG the largest a frame may take
    bool operator==(const V4l2Mode&) const = default;
};

// Formats without a subtype are left out, and each subtype and size is listed once. Stepwise and continuous size ranges become the
// common picture sizes that lie inside the range and on its steps, plus the largest size.
// What a driver answers is bounded: at most kMaxEnumerated entries per list, sizes up to
// kMaxSide on each side and pictures up to kMaxImageBytes; the rest is left out.
std::vector<V4l2Mode> QueryV4l2Modes(V4l2Io& io, int fd);

std::vector<std::pair<int, int>> SizesInRange(int minWidth, int maxWidth, int stepWidth, int minHeight,
                                              int maxHeight, int stepHeight);

int64_t FractionToUnits(uint32_t numerator, uint32_t denominator);

}  // namespace dshow
