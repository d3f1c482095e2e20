#include "app/EffectKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The bodies below are written as plain loops over one row for the compiler to vectorise;
// they are inlined into one function per instruction set.

std::uint8_t* ScanRow(TBitmap& frame, int y) { return static_cast<std::uint8_t*>(frame.ScanLine[y]); }

// Each pixel is m(GY) + m(GX) saturated at 255, where m(v) is 255 above 255 and |v|
// otherwise. A gradient beyond +-255 saturates the sum either way, so the sum is simply
// |GY| + |GX| saturated at 255. The sums of a stretch of the row are made first and then
// spread over the pixels' three bytes: baseline x86-64 vectorises the arithmetic but has
// no byte shuffle for the spreading.
[[gnu::always_inline]] inline void EdgeRow(const std::int32_t* __restrict above, const std::int32_t* __restrict here,
                                           const std::int32_t* __restrict below, std::uint8_t* __restrict bgr, int width)
{
    constexpr int kStretch = 256;
    std::int32_t sums[kStretch];
    for (int start = 0; start < width; start += kStretch) {
        const int count = std::min(kStretch, width - start);
        const std::int32_t* a = above + start;
        const std::int32_t* h = here + start;
        const std::int32_t* b = below + start;
        for (int x = 0; x < count; ++x) {
            const auto cell = [a, h, b, x](int dx, int dy) { return (dy < 0 ? a : dy > 0 ? b : h)[x + dx]; };
            sums[x] = std::min(std::abs(SobelY(cell)) + std::abs(SobelX(cell)), 255);
        }
        std::uint8_t* __restrict pixels = bgr + 3 * start;
        for (int x = 0; x < count; ++x) {
            const auto sum = static_cast<std::uint8_t>(sums[x]);
            pixels[3 * x] = sum;
            pixels[3 * x + 1] = sum;
            pixels[3 * x + 2] = sum;
        }
    }
}

// One pass down the frame: row y + 1 is copied into the plane before row y is written,
// so every row is read before it changes and the plane rows in use stay in the cache.
[[gnu::always_inline]] inline void EdgesBody(TBitmap& frame, TBluePlane& plane)
{
    const int width = frame.Width, height = frame.Height;
    plane.Prepare(width, height);
    if (height > 0)
        plane.LoadRow(0, ScanRow(frame, 0));
    for (int y = 0; y < height; ++y) {
        if (y + 1 < height)
            plane.LoadRow(y + 1, ScanRow(frame, y + 1));
        EdgeRow(plane.Row(y - 1), plane.Row(y), plane.Row(y + 1), ScanRow(frame, y), width);
    }
}

[[gnu::always_inline]] inline void NegativeBody(TBitmap& frame)
{
    const int width = frame.Width, height = frame.Height;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* __restrict row = ScanRow(frame, y);
        for (int i = 0; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
    }
}

[[gnu::always_inline]] inline void GreyBody(TBitmap& frame)
{
    const int width = frame.Width, height = frame.Height;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* __restrict row = ScanRow(frame, y);
        for (int x = 0; x < width; ++x) {
            // All three stored, red too: whole pixels vectorise better than two bytes of each.
            const std::uint8_t red = row[3 * x + 2];
            row[3 * x] = red;
            row[3 * x + 1] = red;
            row[3 * x + 2] = red;
        }
    }
}

void EdgesPortable(TBitmap& frame, TBluePlane& plane) { EdgesBody(frame, plane); }
void NegativePortable(TBitmap& frame) { NegativeBody(frame); }
void GreyPortable(TBitmap& frame) { GreyBody(frame); }

#if defined(__x86_64__)
[[gnu::target("avx2")]] void EdgesAvx2(TBitmap& frame, TBluePlane& plane) { EdgesBody(frame, plane); }
[[gnu::target("avx2")]] void NegativeAvx2(TBitmap& frame) { NegativeBody(frame); }
[[gnu::target("avx2")]] void GreyAvx2(TBitmap& frame) { GreyBody(frame); }
#endif

// Narrowest first; a processor that runs one set runs every set before it.
constexpr TEffectKernels kKernels[] = {
    {"portable", EdgesPortable, NegativePortable, GreyPortable},
#if defined(__x86_64__)
    {"avx2", EdgesAvx2, NegativeAvx2, GreyAvx2},
#endif
};

} // namespace

std::span<const TEffectKernels> AvailableEffectKernels()
{
    std::size_t count = 1;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        count = 2;
#endif
    return std::span(kKernels).first(count);
}

bool ApplyFrameEffect(TBitmap& frame, int itemIndex, const TEffectKernels& kernels)
{
    if (itemIndex < feEdges || itemIndex >= feStop || frame.PixelFormat != pf24bit)
        return false;
    switch (static_cast<TFrameEffect>(itemIndex)) {
    case feEdges:
        kernels.Edges(frame, BluePlane);
        break;
    case feNegative:
        kernels.Negative(frame);
        break;
    case feGrey:
        kernels.Grey(frame);
        break;
    default: // normal: shown as grabbed
        break;
    }
    return true;
}
