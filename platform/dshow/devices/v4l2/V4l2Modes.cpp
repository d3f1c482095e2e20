/*
 * Asks a node for its pixel formats, the sizes of each format and the frame intervals of each
 * size, and flattens the answers into one list of modes. The three enumerations are nested,
 * because each ioctl needs the choice made in the one before. A failing ioctl ends its own list,
 * which is also how a driver signals the end, so errors shorten the result and are not reported.
 * Sizes are filtered and duplicates settled before the intervals are queried, which saves calls
 * for modes that would be dropped.
 */
#include "dshow/devices/v4l2/V4l2Modes.h"

#include "dshow/devices/v4l2/V4l2FormatTable.h"

#include <algorithm>
#include <array>
#include <linux/videodev2.h>

namespace dshow {
namespace {

// Sorted by width, then height. SizesInRange relies on this when it looks for the largest match at
// the back.
constexpr std::array<std::pair<int, int>, 23> kCommonSizes{{
    {160, 120}, {176, 144}, {320, 180}, {320, 240}, {352, 288}, {424, 240}, {640, 360}, {640, 480},
    {800, 448}, {800, 600}, {848, 480}, {960, 540}, {1024, 576}, {1024, 768}, {1280, 720}, {1280, 800},
    {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160},
}};

// A side as the driver gave it, clamped so that nothing out of range becomes a valid int.
int Side(uint32_t value) { return int(std::min<uint32_t>(value, uint32_t(kMaxSide) + 1)); }

// Steps count from min, not from zero: with min 160 and step 16, 320 fits but 424 does not, as 264
// leaves 8. A step of 0 or 1 accepts the whole range and avoids dividing by zero.
bool OnStep(int value, int min, int max, int step) {
    return value >= min && value <= max && (step <= 1 || (value - min) % step == 0);
}

// Both stay 0 when the driver lists no usable interval.
struct IntervalRange {
    int64_t min = 0;
    int64_t max = 0;
};

IntervalRange QueryIntervals(V4l2Io& io, int fd, uint32_t fourcc, int width, int height) {
    IntervalRange range;
    for (uint32_t index = 0; index < kMaxEnumerated; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = fourcc;
        interval.width = uint32_t(width);
        interval.height = uint32_t(height);
        if (io.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const int64_t units = FractionToUnits(interval.discrete.numerator, interval.discrete.denominator);
            if (units <= 0) continue;
            // 0 stands for not set yet, so the first interval must be taken as it is; std::min
            // would keep the 0.
            range.min = range.min == 0 ? units : std::min(range.min, units);
            range.max = std::max(range.max, units);
        } else {  // one stepwise or continuous entry describes all
            range.min = FractionToUnits(interval.stepwise.min.numerator, interval.stepwise.min.denominator);
            range.max = FractionToUnits(interval.stepwise.max.numerator, interval.stepwise.max.denominator);
            break;
        }
    }
    return range;
}

}  // namespace

int64_t FractionToUnits(uint32_t numerator, uint32_t denominator) {
    if (denominator == 0) return 0;
    // Adding half the denominator rounds to the nearest unit: 1/30 s gives 333333 and 1001/30000 s
    // gives 333667. The 64-bit product cannot overflow for a 32-bit numerator.
    return (int64_t(numerator) * kUnitsPerSecond + denominator / 2) / denominator;
}

std::vector<std::pair<int, int>> SizesInRange(int minWidth, int maxWidth, int stepWidth, int minHeight,
                                              int maxHeight, int stepHeight) {
    std::vector<std::pair<int, int>> sizes;
    for (const auto& [w, h] : kCommonSizes)
        if (OnStep(w, minWidth, maxWidth, stepWidth) && OnStep(h, minHeight, maxHeight, stepHeight))
            sizes.emplace_back(w, h);
    // The largest size always lies on the steps from the smallest one only when the range
    // is exact; take the largest size that does.
    const int topWidth = stepWidth > 1 ? maxWidth - (maxWidth - minWidth) % stepWidth : maxWidth;
    // Cuts off the part beyond the last full step: from 120 to 1085 in steps of 8, the remainder
    // is 5 and the top is 1080.
    const int topHeight = stepHeight > 1 ? maxHeight - (maxHeight - minHeight) % stepHeight : maxHeight;
    // If the top size is itself a common one, it is already last and is not added twice.
    if (sizes.empty() || sizes.back() != std::pair{topWidth, topHeight}) sizes.emplace_back(topWidth, topHeight);
    return sizes;
}

std::vector<V4l2Mode> QueryV4l2Modes(V4l2Io& io, int fd) {
    std::vector<V4l2Mode> modes;
    for (uint32_t formatIndex = 0; formatIndex < kMaxEnumerated; ++formatIndex) {
        v4l2_fmtdesc format{};
        format.index = formatIndex;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0) break;
        const V4l2FormatMapping* mapping = FindV4l2Format(format.pixelformat);
        if (!mapping) continue;

        std::vector<std::pair<int, int>> sizes;
        for (uint32_t sizeIndex = 0; sizeIndex < kMaxEnumerated; ++sizeIndex) {
            v4l2_frmsizeenum size{};
            size.index = sizeIndex;
            size.pixel_format = format.pixelformat;
            if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.emplace_back(Side(size.discrete.width), Side(size.discrete.height));
            } else {
                const auto& s = size.stepwise;
                const bool continuous = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
                // For a continuous range the step is passed as 1 whatever the driver filled in.
                // One such entry covers all sizes, so the loop ends after it.
                sizes = SizesInRange(Side(s.min_width), Side(s.max_width), continuous ? 1 : Side(s.step_width),
                                     Side(s.min_height), Side(s.max_height), continuous ? 1 : Side(s.step_height));
                break;
            }
        }
        for (const auto& [w, h] : sizes) {
            // Also drops the kMaxSide + 1 that Side returns for anything larger.
            if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide) continue;
            // Several V4L2 formats can stand for one subtype (RGB3 and BGR3 are both RGB24);
            // the pin offers each subtype and size once, from the format cheapest to copy.
            const auto same = std::find_if(modes.begin(), modes.end(), [&](const V4l2Mode& m) {
                return m.subtype == mapping->subtype && m.width == w && m.height == h;
            });
            // An existing mode gives way just when it needs red and blue swapped and the new
            // format does not. The lookup cannot return null, since stored formats all came from
            // the table.
            if (same != modes.end() && !(FindV4l2Format(same->v4l2Fourcc)->swapRedBlue && !mapping->swapRedBlue))
                continue;
            const IntervalRange intervals = QueryIntervals(io, fd, format.pixelformat, w, h);
            const VideoSubtype subtype = mapping->subtype;
            // Compressed frames vary in length, so MJPG gets an upper bound instead of an exact
            // size.
            const size_t imageSize =
                subtype == VideoSubtype::MJPG ? MaxCompressedSize(w, h) : ImageSize(subtype, w, h);
            // The limit on the sides is not enough: 16384 by 16384 at four bytes a pixel is 1 GiB.
            if (imageSize > kMaxImageBytes) continue;
            const V4l2Mode mode{format.pixelformat, subtype, w, h, intervals.min, intervals.max,
                                InfoOf(subtype).bitsPerPixel, imageSize};
            // Replacing in place keeps the mode's position: BGR3 found after RGB3 takes over its
            // entry at the same index.
            if (same != modes.end())
                *same = mode;
            else
                modes.push_back(mode);
        }
    }
    return modes;
}

}  // namespace dshow
