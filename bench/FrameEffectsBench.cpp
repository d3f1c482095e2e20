// The main window's frame effects on camera-sized 24-bit frames. At 30 frames per second
// each effect has 33 ms; the edge effect, the costly one, should take well under 10 ms at
// 640x480 so the window thread keeps up with the 1 ms grab timer.
#include "app/FrameEffects.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void Paint(TBitmap& frame, int width, int height)
{
    frame.PixelFormat = pf24bit;
    frame.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(frame.ScanLine[y]);
        for (int i = 0; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
    }
}

void Effect(benchmark::State& state)
{
    TBitmap frame;
    Paint(frame, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyFrameEffect(frame, static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(Effect)
    ->ArgNames({"effect", "width", "height"})
    ->Args({feEdges, 640, 480})
    ->Args({feEdges, 1280, 720})
    ->Args({feEdges, 1920, 1080})
    ->Args({feNegative, 640, 480})
    ->Args({feGrey, 640, 480})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
