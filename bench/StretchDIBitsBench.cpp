// StretchDIBits on frames into bitmaps, against a plain memory copy of the same bytes in
// the same run: the grab's own case (a same-size 720p or 1080p 24-bit frame, stored
// bottom-up, into a 24-bit bitmap), the 24 <-> 32-bit cases, a frame scaled into the image
// box (352x258) beside libyuv's point-sampling scaler, and a 16-bit frame, which still
// goes pixel by pixel.
#include "vcl/Graphics.h"
#include "winapi/StretchDIBits.h"

#include <benchmark/benchmark.h>

#include <libyuv/scale_argb.h>

#include <cstring>
#include <vector>

namespace {

struct Frame {
    BITMAPINFO info{};
    std::vector<BYTE> bits;
};

Frame MakeFrame(int width, int height, int bitCount)
{
    Frame frame;
    frame.info.bmiHeader = {40, width, height, 1, static_cast<WORD>(bitCount), BI_RGB, 0, 0, 0, 0, 0};
    frame.bits.resize(static_cast<std::size_t>(DibRowBytes(width, static_cast<WORD>(bitCount))) * height);
    for (std::size_t i = 0; i < frame.bits.size(); ++i)
        frame.bits[i] = static_cast<BYTE>(i * 7 + i / 4096);
    return frame;
}

TPixelFormat FormatOf(int bits) { return bits == 32 ? pf32bit : bits == 16 ? pf16bit : pf24bit; }

// args: frame width, height, frame bits, bitmap bits, bitmap width, height (0: the frame's).
void BM_StretchDIBits(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Frame frame = MakeFrame(width, height, static_cast<int>(state.range(2)));
    const int boxWidth = state.range(4) ? static_cast<int>(state.range(4)) : width;
    const int boxHeight = state.range(5) ? static_cast<int>(state.range(5)) : height;
    TBitmap bitmap;
    bitmap.PixelFormat = FormatOf(static_cast<int>(state.range(3)));
    bitmap.SetSize(boxWidth, boxHeight);
    HDC dc = bitmap.Canvas->Handle;
    for (auto _ : state)
        benchmark::DoNotOptimize(StretchDIBits(dc, 0, 0, boxWidth, boxHeight, 0, 0, width, height, frame.bits.data(),
                                               &frame.info, DIB_RGB_COLORS, SRCCOPY));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame.bits.size()));
}
BENCHMARK(BM_StretchDIBits)
    ->ArgNames({"w", "h", "from", "to", "box_w", "box_h"})
    ->Args({1280, 720, 24, 24, 0, 0})
    ->Args({1920, 1080, 24, 24, 0, 0})
    ->Args({1280, 720, 24, 32, 0, 0})
    ->Args({1280, 720, 32, 24, 0, 0})
    ->Args({1280, 720, 32, 32, 0, 0})
    ->Args({1280, 720, 24, 32, 352, 258})
    ->Args({1280, 720, 32, 32, 352, 258})
    ->Args({1280, 720, 16, 24, 0, 0})
    ->Unit(benchmark::kMicrosecond);

// The reference: the same bytes copied once.
void BM_MemoryCopy(benchmark::State& state)
{
    const Frame frame = MakeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 24);
    std::vector<BYTE> copy(frame.bits.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.bits.data(), copy.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(copy.size()));
}
BENCHMARK(BM_MemoryCopy)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// libyuv's point-sampling scaler on a 32-bit frame into the box, for the scaled case above.
void BM_LibyuvPointScale(benchmark::State& state)
{
    const Frame frame = MakeFrame(1280, 720, 32);
    std::vector<BYTE> box(352 * 258 * 4);
    for (auto _ : state) {
        libyuv::ARGBScale(frame.bits.data(), 1280 * 4, 1280, 720, box.data(), 352 * 4, 352, 258, libyuv::kFilterNone);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LibyuvPointScale)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
