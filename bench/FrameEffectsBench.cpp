// The main window's frame effects on camera-sized 24-bit frames, through each instruction
// set this processor runs and through a plain transcription of the effects' definition
// (the blue bytes in a column-first 1300 x 1300 table), in the same run. Every pairing is
// first checked to give the definition's bytes. At the end the times are set side by side:
// edge detection at 1280x720 should take at most 0.2 of the definition's time and at most
// 1 ms of CPU per frame, since it runs on the window thread once per grabbed frame.
#include "app/EffectKernels.h"
#include "support/EffectDefinition.h"

#include "ShareReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

struct Size {
    int width;
    int height;
};

constexpr Size kSizes[] = {{640, 480}, {1280, 720}};
constexpr std::pair<TFrameEffect, const char*> kEffects[] = {
    {feEdges, "edges"}, {feNegative, "negative"}, {feNormal, "normal"}, {feGrey, "grey"}};

// Something like a camera picture: colour bars with hard edges, a soft vertical shading
// and a little noise, so that both flat and steep gradients occur.
void Paint(TBitmap& frame, Size size)
{
    frame.PixelFormat = pf24bit;
    frame.SetSize(size.width, size.height);
    std::uint32_t noise = 12345;
    for (int y = 0; y < size.height; ++y) {
        auto* row = static_cast<std::uint8_t*>(frame.ScanLine[y]);
        for (int x = 0; x < size.width; ++x) {
            const int bar = 8 * x / size.width;
            const int shade = 255 * y / size.height;
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const int value = ((bar >> c) & 1 ? 200 : 40) + shade / 4 + int(noise >> 29);
                row[3 * x + c] = static_cast<std::uint8_t>(value);
            }
        }
    }
}

void CopyPixels(const effectdefinition::Picture& from, TBitmap& to)
{
    for (int y = 0; y < from.height; ++y)
        std::memcpy(to.ScanLine[y], &from.bytes[std::size_t(y) * std::size_t(from.width) * 3], std::size_t(from.width) * 3);
}

// One frame per iteration, each starting from the same painted picture (restored outside
// the timed part).
void Definition(benchmark::State& state, TFrameEffect effect, Size size)
{
    TBitmap painted;
    Paint(painted, size);
    const effectdefinition::Picture source = effectdefinition::PictureOf(painted);
    effectdefinition::Picture frame = source;
    effectdefinition::EdgeTable table;
    for (auto _ : state) {
        state.PauseTiming();
        frame.bytes = source.bytes;
        state.ResumeTiming();
        effectdefinition::Apply(frame, effect, table);
        benchmark::DoNotOptimize(frame.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Kernels(benchmark::State& state, const TEffectKernels& kernels, TFrameEffect effect, Size size)
{
    TBitmap frame;
    Paint(frame, size);
    const effectdefinition::Picture source = effectdefinition::PictureOf(frame);
    effectdefinition::Picture expected = source;
    effectdefinition::Apply(expected, effect);
    if (!ApplyFrameEffect(frame, effect, kernels) || effectdefinition::PictureOf(frame).bytes != expected.bytes) {
        state.SkipWithError("the effect differs from its definition");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CopyPixels(source, frame);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ApplyFrameEffect(frame, effect, kernels));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

std::string Name(const char* implementation, const char* effect, Size size)
{
    return std::string(implementation) + "/" + effect + "/" + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}

// Each instruction set's CPU time as a share of the definition's for the same effect and size.
void PrintShares(const bench::RunsByName& runs)
{
    std::printf("\nthe effects take the '%s' set; CPU ms per frame, share of the definition:\n",
                AvailableEffectKernels().back().Name);
    for (const auto& [effect, effectName] : kEffects)
        for (Size size : kSizes) {
            const auto reference = runs.find(Name("definition", effectName, size));
            if (reference == runs.end())
                continue;
            const double referenceMs = reference->second.GetAdjustedCPUTime();
            for (const TEffectKernels& kernels : AvailableEffectKernels()) {
                const auto ours = runs.find(Name(kernels.Name, effectName, size));
                if (ours == runs.end())
                    continue;
                const double oursMs = ours->second.GetAdjustedCPUTime();
                std::printf("  %-24s %8.3f ms vs %8.3f ms  ratio %.3f\n", Name(kernels.Name, effectName, size).c_str(),
                            oursMs, referenceMs, oursMs / referenceMs);
            }
        }
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [effect, effectName] : kEffects)
        for (Size size : kSizes) {
            benchmark::RegisterBenchmark(Name("definition", effectName, size).c_str(), Definition, effect, size)
                ->Unit(benchmark::kMillisecond);
            for (const TEffectKernels& kernels : AvailableEffectKernels())
                benchmark::RegisterBenchmark(Name(kernels.Name, effectName, size).c_str(), Kernels, kernels, effect, size)
                    ->Unit(benchmark::kMillisecond);
        }
    bench::ShareReporter reporter(PrintShares);
    return bench::RunBenchmarks(argc, argv, reporter);
}
