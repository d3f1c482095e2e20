// Per-frame cost of each video compressor on moving camera frames (YUY2, as the virtual
// and most USB cameras deliver). A compressor runs on the capture thread, so at 30 frames
// per second it must stay well under 33 ms per frame, with room for the rest of the graph.
#include "dshow/media/codecs/VideoEncoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace dshow;

std::vector<std::uint8_t> MovingFrame(int width, int height, int frame)
{
    std::vector<std::uint8_t> yuy2(std::size_t(width) * height * 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &yuy2[(std::size_t(y) * width + x) * 2];
            p[0] = static_cast<std::uint8_t>((x + frame * 4) ^ (y * 3));
            p[1] = static_cast<std::uint8_t>(x % 2 ? 128 + y % 64 : 128 - x % 64);
        }
    return yuy2;
}

void Compress(benchmark::State& state)
{
    const auto encoders = AvailableVideoEncoders();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= encoders.size()) {
        state.SkipWithError("this FFmpeg build lacks the encoder");
        return;
    }
    const RawFrameLayout layout{RawPixelFormat::Yuy2, static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
    std::unique_ptr<VideoEncoder> encoder;
    if (FAILED(VideoEncoder::Create(encoders[index].codec, layout, 333333, VideoEncoderSettings{}, encoder))) {
        state.SkipWithError("the encoder refused the format");
        return;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(MovingFrame(layout.width, layout.height, i));
    std::vector<EncodedPacket> packets;
    std::int64_t time = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        packets.clear();
        encoder->Encode(frames[std::size_t(time / 333333) % frames.size()], time, packets);
        time += 333333;
        for (const auto& packet : packets)
            bytes += packet.data.size();
    }
    state.SetLabel(encoders[index].friendlyName);
    state.counters["bytes/frame"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

void EveryEncoder(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"encoder", "width", "height"});
    for (int i = 0; i < 5; ++i)
        for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}})
            bench->Args({i, w, h});
}

} // namespace

BENCHMARK(Compress)->Apply(EveryEncoder)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
