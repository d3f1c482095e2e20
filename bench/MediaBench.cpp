// Per-frame cost of the picture engines at 1280x720, and the YUY2 -> RGB24 conversion
// against the ffmpeg command line over the same frames.
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/devices/virtual/TestPatternSource.h"
#include "dshow/media/MjpegDecoder.h"
#include "dshow/media/PixelConverter.h"

#include "CpuTime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using dshow::VideoSubtype;
// Times the test pattern's rendering and the conversion and decoding of single 720p frames to
// RGB24 as separate benchmarks, each preparing its buffers and engine before the timed loop. Once
// these have run, main starts a comparison that shares nothing with them but the frame size. It
// writes rendered YUY2 frames to a temporary file, sends the same frames through PixelConverter
// and through ffmpeg commands, and prints the CPU times and their ratios.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDistinctFrames = 60;  // frames in the file ffmpeg reads
constexpr int kLoops = 5;            // ffmpeg reads it this many times
// 60 frames read 5 times make 300, the divisor for every per-frame figure in the table, so both
// sides have to process exactly this many.
constexpr int kComparedFrames = kDistinctFrames * kLoops;

void SetFrameCounters(benchmark::State& state, size_t bytesPerFrame) {
    state.SetItemsProcessed(state.iterations());  // items/s = frames per second
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerFrame));
}

void BM_TestPatternYuy2_720p(benchmark::State& state) {
    dshow::TestPattern pattern(kWidth, kHeight);
    std::vector<uint8_t> frame(dshow::ImageSize(VideoSubtype::YUY2, kWidth, kHeight));
    uint32_t counter = 0;
    for (auto _ : state) {
        pattern.RenderYuy2(counter++, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    SetFrameCounters(state, frame.size());
}
BENCHMARK(BM_TestPatternYuy2_720p);

void BM_TestPatternMjpg_720p(benchmark::State& state) {
    auto source = dshow::TestPatternSource::Create(VideoSubtype::MJPG, kWidth, kHeight);
    std::vector<uint8_t> frame(source->MaxFrameSize());
    uint32_t counter = 0;
    size_t bytes = 0;
    // Render returns the length of each JPEG it wrote. The sum of these lengths becomes the
    // average reported as jpeg_bytes, with the divisor kept at 1 or more.
    for (auto _ : state) bytes += source->Render(counter++, frame.data(), frame.size());
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = double(bytes) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_TestPatternMjpg_720p)->Unit(benchmark::kMillisecond);

void BM_Yuy2ToRgb24_720p(benchmark::State& state) {
    dshow::TestPattern pattern(kWidth, kHeight);
    std::vector<uint8_t> in(dshow::ImageSize(VideoSubtype::YUY2, kWidth, kHeight));
    // One picture is rendered ahead of the loop and converted again and again, so the cost of
    // drawing the pattern stays out of the figure.
    pattern.RenderYuy2(1, in.data());
    auto converter = dshow::PixelConverter::Create(VideoSubtype::YUY2, kWidth, kHeight, VideoSubtype::RGB24);
    std::vector<uint8_t> out(converter->OutputSize());
    for (auto _ : state) {
        converter->Convert(in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the YUY2 bytes read, 2 per pixel, and not the 3 per pixel written as
    // RGB24.
    SetFrameCounters(state, in.size());
}
BENCHMARK(BM_Yuy2ToRgb24_720p)->Unit(benchmark::kMillisecond);

void BM_MjpegToRgb24_720p(benchmark::State& state) {
    auto source = dshow::TestPatternSource::Create(VideoSubtype::MJPG, kWidth, kHeight);
    std::vector<uint8_t> jpeg(source->MaxFrameSize());
    // The buffer has the largest size a frame may need; size is what this JPEG really takes, and
    // only that much is handed to the decoder.
    const size_t size = source->Render(1, jpeg.data(), jpeg.size());
    auto decoder = dshow::MjpegDecoder::Create(VideoSubtype::RGB24);
    std::vector<uint8_t> out(dshow::ImageSize(VideoSubtype::RGB24, kWidth, kHeight));
    for (auto _ : state) benchmark::DoNotOptimize(decoder->Decode(jpeg.data(), size, kWidth, kHeight, out.data(), out.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MjpegToRgb24_720p)->Unit(benchmark::kMillisecond);

// The negative defaults mark a run that failed. Measure returns them untouched, and
// CompareWithFfmpeg tests wall < 0 before it prints anything.
struct Timing {
    double wall = -1;  // seconds
    double cpu = -1;   // seconds of CPU, this process and its children together
};

// The ffmpeg runs happen in child processes and the converter runs in this one; adding both lets
// Measure treat them alike.
double CpuSeconds() { return bench::ProcessCpuSeconds() + bench::ChildrenCpuSeconds(); }

// CPU time is the fairer measure on a shared machine, and it counts every thread ffmpeg uses.
Timing Measure(const std::function<bool()>& run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    if (!run()) return {};
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpuStart};
}

// The same kComparedFrames frames through PixelConverter and through ffmpeg's own
// rawvideo -> bgr24 path; ffmpeg's time includes start-up, so it is also run once
// without conversion to isolate what the conversion costs it.
void CompareWithFfmpeg() {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        std::printf("ffmpeg not found: comparison skipped\n");
        return;
    }
    const auto file = std::filesystem::temp_directory_path() / ("media_bench_" + std::to_string(getpid()) + ".yuv");
    // The destructor deletes the file on every return below, including the one after a failed
    // ffmpeg run. It lives to the end of the function because both commands read the file.
    struct Remove {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove(path); }
    } cleanup{file};

    dshow::TestPattern pattern(kWidth, kHeight);
    const size_t frameSize = dshow::ImageSize(VideoSubtype::YUY2, kWidth, kHeight);
    std::vector<uint8_t> frames(frameSize * kDistinctFrames);
    for (int i = 0; i < kDistinctFrames; ++i) pattern.RenderYuy2(uint32_t(i), frames.data() + frameSize * size_t(i));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // ffmpeg opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));

    auto converter = dshow::PixelConverter::Create(VideoSubtype::YUY2, kWidth, kHeight, VideoSubtype::RGB24);
    std::vector<uint8_t> out(converter->OutputSize());
    const Timing ours = Measure([&] {
        // The index wraps as ffmpeg's looping does: i = 60 takes frame 0 again, and i = 299 takes
        // frame 59.
        for (int i = 0; i < kComparedFrames; ++i)
            converter->Convert(frames.data() + frameSize * size_t(i % kDistinctFrames), frameSize, out.data(), out.size());
        return true;
    });

    // -stream_loop counts the extra passes after the first, so 4 gives the 5 passes of kLoops. Raw
    // video has no header, so the layout and size must be given here and must agree with kWidth
    // and kHeight.
    const std::string input = "ffmpeg -nostdin -hide_banner -loglevel error -stream_loop " + std::to_string(kLoops - 1) +
                              " -f rawvideo -pix_fmt yuyv422 -s 1280x720 -i " + file.string();
    const Timing convert = Measure([&] { return std::system((input + " -pix_fmt bgr24 -f null -").c_str()) == 0; });
    // Input and output formats are the same here, which leaves start-up, reading and passing
    // frames on; the null muxer discards the output in both commands.
    const Timing copy = Measure([&] { return std::system((input + " -pix_fmt yuyv422 -f null -").c_str()) == 0; });
    if (convert.wall < 0 || copy.wall < 0) {
        std::printf("ffmpeg failed: comparison skipped\n");
        return;
    }
    auto row = [](const char* name, const Timing& t) {
        std::printf("  %-28s wall %7.3f s  cpu %7.3f s  %7.3f ms cpu/frame\n", name, t.wall, t.cpu,
                    t.cpu * 1000 / kComparedFrames);
    };
    std::printf("\nYUY2 -> RGB24 1280x720, %d frames\n", kComparedFrames);
    row("PixelConverter", ours);
    row("ffmpeg -pix_fmt bgr24", convert);
    row("ffmpeg, no conversion", copy);
    std::printf("  ratio ffmpeg command / PixelConverter (cpu)           %6.2f\n", convert.cpu / ours.cpu);
    // Subtracting the run without conversion leaves the conversion's share. With 0.9 s, 0.3 s and
    // 0.5 s for PixelConverter the ratio is 1.20. Noise can make the difference negative, hence
    // the floor at 0.
    std::printf("  ratio ffmpeg conversion share / PixelConverter (cpu)  %6.2f\n",
                std::max(convert.cpu - copy.cpu, 0.0) / ours.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the benchmarks whatever filter was given on the command line, since it is not a
    // registered benchmark.
    CompareWithFfmpeg();
    return 0;
}
