// Which decoder the MJPEG Decompressor should use: libjpeg-turbo straight into the 32-bit
// DIB (what it uses) against libavcodec's MJPEG decoder followed by the colour conversion
// of its planes, on the same camera frames (4:2:2 without Huffman tables, as USB cameras
// send them) at 720p and 1080p, in one run. Both run on one thread; the table after the
// runs gives CPU per frame and the ratio.
#include "CpuTime.h"
#include "UsbCameraJpeg.h"
#include "dshow/media/FfmpegHandles.h"
#include "dshow/media/MjpegDecoder.h"
#include "dshow/media/PixelConverter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::ThreadCpuSeconds;
using dshow::VideoSubtype;
// Decodes the same set of camera JPEGs to RGB32 with either of two decoders and compares their CPU
// time per frame. Each benchmark run builds its frames and decoders, decodes every frame once
// untimed, then measures the thread's CPU time over the timed loop. The result goes into a map
// shared through Runs(), keyed by height and decoder. PrintComparison reads that map, so it has to
// come after the benchmarks.
constexpr int kDistinctFrames = 30;

enum class Decoder { LibjpegTurbo, Libavcodec };

// libavcodec's MJPEG decoder on one thread, its planes converted as the product converts
// decoded planes.
class LibavcodecMjpeg {
public:
    // Has to succeed before Decode is called, which uses the three handles without checking them.
    // A missing codec leaves codec_ null and ends in false.
    bool Open(int width, int height)
    {
        const AVCodec* mjpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        codec_.reset(mjpeg ? avcodec_alloc_context3(mjpeg) : nullptr);
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!codec_ || !packet_ || !frame_)
            return false;
        // The thread count takes effect when the codec is opened, so it is set before
        // avcodec_open2.
        codec_->thread_count = 1;
        width_ = width;
        height_ = height;
        return avcodec_open2(codec_.get(), mjpeg, nullptr) == 0;
    }

    bool Decode(const std::vector<uint8_t>& jpeg, uint8_t* dst, size_t dstSize)
    {
        // The packet only borrows the vector's bytes, so jpeg must stay alive during the send.
        // AVPacket's pointer is not const, but sending does not write through it.
        packet_->data = const_cast<uint8_t*>(jpeg.data());
        packet_->size = int(jpeg.size());
        if (avcodec_send_packet(codec_.get(), packet_.get()) < 0 ||
            avcodec_receive_frame(codec_.get(), frame_.get()) < 0)
            return false;
        // The plane format is known only once a picture has been decoded, so the converter is made
        // on the first one and kept. Later pictures must therefore have the same format and size.
        if (!converter_) {
            // JPEG's full-range planes as their plain layout with the full-range matrix:
            // libyuv's fast path rather than libswscale's.
            auto format = static_cast<AVPixelFormat>(frame_->format);
            bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
            // A 4:2:2 picture reported as YUVJ422P becomes YUV422P with fullRange set. A format
            // outside these pairs goes through unchanged, with the range taken from color_range.
            for (auto [jpeg, plain] : {std::pair{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
                                       std::pair{AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
                                       std::pair{AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P}})
                if (format == jpeg) {
                    format = plain;
                    fullRange = true;
                }
            converter_ = dshow::PixelConverter::CreateForPlanes(format, fullRange, width_, height_, VideoSubtype::RGB32);
        }
        const uint8_t* planes[4] = {frame_->data[0], frame_->data[1], frame_->data[2], frame_->data[3]};
        const bool converted = converter_ && converter_->ConvertPlanes(planes, frame_->linesize, dst, dstSize);
        // The planes point into the frame's buffers, so these are released only after the
        // conversion has read them.
        av_frame_unref(frame_.get());
        return converted;
    }

private:
    dshow::AvCodecContextPtr codec_;
    dshow::AvPacketPtr packet_;
    dshow::AvFramePtr frame_;
    std::optional<dshow::PixelConverter> converter_;
    int width_ = 0;
    int height_ = 0;
};

struct Run {
    std::uint64_t frames = 0;
    double cpu = 0;
};
// The library may call a benchmark several times while it settles the iteration count. Each
// completed call overwrites the entry for its key, so the last one is what gets compared.
std::map<std::pair<int, Decoder>, Run>& Runs()
{
    static std::map<std::pair<int, Decoder>, Run> runs;
    return runs;
}

void BM_MjpegDecode(benchmark::State& state, Decoder which, int width, int height)
{
    const auto frames = bench::UsbCameraFrames(width, height, kDistinctFrames);
    std::vector<uint8_t> out(dshow::ImageSize(VideoSubtype::RGB32, width, height));
    auto turbo = dshow::MjpegDecoder::Create(VideoSubtype::RGB32);
    LibavcodecMjpeg avcodec;
    // Both decoders are set up whichever is measured, so a run is skipped if either is
    // unavailable.
    if (frames.size() != size_t(kDistinctFrames) || !turbo || !avcodec.Open(width, height)) {
        state.SkipWithError("no frames or no decoder");
        return;
    }
    auto decode = [&](size_t i) {
        const std::vector<uint8_t>& jpeg = frames[i % frames.size()];
        return which == Decoder::LibjpegTurbo
                   ? turbo->Decode(jpeg.data(), jpeg.size(), width, height, out.data(), out.size())
                   : avcodec.Decode(jpeg, out.data(), out.size());
    };
    // Results are ignored here; a picture that cannot be decoded shows up in the timed loop. This
    // pass also makes LibavcodecMjpeg create its converter before the clock starts.
    for (size_t i = 0; i < frames.size(); ++i)  // first pictures set up each decoder
        decode(i);

    const double start = ThreadCpuSeconds();
    size_t i = 0;
    for (auto _ : state)
        if (!decode(i++)) {
            state.SkipWithError("a frame did not decode");
            // Returning here leaves Runs() without a result from this call.
            return;
        }
    const double cpu = ThreadCpuSeconds() - start;
    state.counters["cpu_ms/frame"] = cpu * 1e3 / double(state.iterations());
    // Frames and CPU seconds are stored as totals; PrintComparison divides them again.
    Runs()[{height, which}] = {std::uint64_t(state.iterations()), cpu};
}

// The heights registered here are the ones PrintComparison looks up, so another size needs adding
// there too.
BENCHMARK_CAPTURE(BM_MjpegDecode, libjpegTurbo720p, Decoder::LibjpegTurbo, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MjpegDecode, libavcodec720p, Decoder::Libavcodec, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MjpegDecode, libjpegTurbo1080p, Decoder::LibjpegTurbo, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MjpegDecode, libavcodec1080p, Decoder::Libavcodec, 1920, 1080)->Unit(benchmark::kMillisecond);

void PrintComparison()
{
    std::printf("\n%-8s %22s %22s %10s\n", "MJPEG", "libjpeg-turbo ms/frame", "libavcodec ms/frame", "ratio");
    for (int height : {720, 1080}) {
        const auto turbo = Runs().find({height, Decoder::LibjpegTurbo});
        const auto avcodec = Runs().find({height, Decoder::Libavcodec});
        // A row needs both decoders at that height. If a filter left one out, the height is passed
        // over, which also avoids dividing by zero frames.
        if (turbo == Runs().end() || avcodec == Runs().end() || !turbo->second.frames || !avcodec->second.frames)
            continue;
        const double turboMs = turbo->second.cpu * 1e3 / double(turbo->second.frames);
        const double avcodecMs = avcodec->second.cpu * 1e3 / double(avcodec->second.frames);
        // At 2 ms for libjpeg-turbo and 4 ms for libavcodec the ratio is 0.50; below 1 means
        // libjpeg-turbo took less CPU.
        std::printf("%-8s %22.3f %22.3f %10.2f  (libjpeg-turbo / libavcodec)\n",
                    (std::to_string(height) + "p").c_str(), turboMs, avcodecMs, turboMs / avcodecMs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintComparison();
    return 0;
}
