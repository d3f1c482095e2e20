// Captures from a live camera and the virtual microphone through the real graph into
// an AVI file, and checks the file with ffprobe and ffmpeg.
#include "dshow/avi/MediaProbe.h"
#include "dshow/capture/CaptureRig.h"
#include "dshow/capture/TestCamera.h"
#include "dshow/filters/AudioCompressor.h"
#include "dshow/filters/CompressorFilter.h"
#include "dshow/filters/VideoCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

namespace capturetest {
namespace {

using namespace std::chrono_literals;
using dshow::test::CountFrames;
using dshow::test::DecodeErrors;
using dshow::test::FrameTimes;
using dshow::test::ProbeStream;
using dshow::test::ScratchFile;
using dshow::test::StreamEnd;

// The sources' last buffers are taken at the same moment: the streams end within a
// buffer of each other, or a little more when a source's thread waited for the processor.
constexpr double kEndsApart = 0.2;

// What holds for a capture at any speed: the file decodes cleanly with the stream formats
// asked for; every frame the camera delivered is in it, and the frames it did not deliver
// were counted as dropped, so that together they are every frame due while the graph ran;
// the frames' times advance, and audio and video end together.
void ExpectWholeCapture(const CaptureRig& rig, const RunWindow& run, const std::string& path, const char* videoCodec,
                        const char* audioCodec)
{
    EXPECT_EQ(ProbeStream(path, "v:0", "codec_name"), videoCodec);
    EXPECT_EQ(ProbeStream(path, "v:0", "width"), "640");
    EXPECT_EQ(ProbeStream(path, "v:0", "height"), "480");
    EXPECT_EQ(ProbeStream(path, "v:0", "avg_frame_rate"), "10000000/333333");
    EXPECT_EQ(ProbeStream(path, "a:0", "codec_name"), audioCodec);
    EXPECT_EQ(ProbeStream(path, "a:0", "sample_rate"), "44100");
    EXPECT_EQ(ProbeStream(path, "a:0", "channels"), "2");
    EXPECT_EQ(DecodeErrors(path), "");

    const FrameCounts counts = rig.VideoCounts();
    EXPECT_GT(counts.delivered, 0);
    EXPECT_EQ(CountFrames(path, "v:0"), counts.delivered) << counts.dropped << " frames dropped";
    EXPECT_GE(counts.delivered + counts.dropped, run.FewestFrames(kCameraFrameInterval));
    EXPECT_LE(counts.delivered + counts.dropped, run.MostFrames(kCameraFrameInterval));

    const std::vector<double> times = FrameTimes(path, "v:0");
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) == times.end());
    // Frames dropped at the end (a queue in front of a slow encoder when the graph stops)
    // shorten the video by their time; they are counted, so they widen the allowance.
    const double videoEnd = StreamEnd(path, "v:0");
    const double audioEnd = StreamEnd(path, "a:0");
    const double endsApart = kEndsApart + static_cast<double>(counts.dropped) * kCameraFrameInterval / 1e7;
    EXPECT_LT(std::abs(videoEnd - audioEnd), endsApart) << "video ends at " << videoEnd << " s, audio at "
                                                          << audioEnd << " s, " << counts.dropped << " frames dropped";
}

TEST(CaptureToFile, RawVideoAndPcmAudio)
{
    ScratchFile file("capture-raw.avi");
    CaptureRig rig;
    rig.Build(file.Path());
    const RunWindow run = rig.CaptureFor(5s);
    ExpectWholeCapture(rig, run, file.Path(), "rawvideo", "pcm_s16le");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "codec_tag_string"), "YUY2");
}

struct CompressorCase {
    std::optional<dshow::VideoCodec> video;
    std::optional<dshow::AudioCodec> audio;
    const char* videoCodec; // as ffprobe names it
    const char* audioCodec;
};

ComPtr<IBaseFilter> MakeCompressor(std::optional<dshow::VideoCodec> codec)
{
    ComPtr<IBaseFilter> filter;
    for (const auto& encoder : dshow::AvailableVideoEncoders())
        if (codec && encoder.codec == *codec) {
            EXPECT_EQ(dshow::CreateVideoCompressor(encoder, IID_IBaseFilter, filter.PutVoid()), S_OK);
        }
    return filter;
}

ComPtr<IBaseFilter> MakeCompressor(std::optional<dshow::AudioCodec> codec)
{
    ComPtr<IBaseFilter> filter;
    for (const auto& encoder : dshow::AvailableAudioEncoders())
        if (codec && encoder.codec == *codec) {
            EXPECT_EQ(dshow::CreateAudioCompressor(encoder, IID_IBaseFilter, filter.PutVoid()), S_OK);
        }
    return filter;
}

class CompressedCapture : public testing::TestWithParam<CompressorCase> {};

TEST_P(CompressedCapture, PlaysWithTheCompressedStreams)
{
    const CompressorCase& c = GetParam();
    ComPtr<IBaseFilter> video = MakeCompressor(c.video);
    ComPtr<IBaseFilter> audio = MakeCompressor(c.audio);
    if ((c.video && !video) || (c.audio && !audio))
        GTEST_SKIP() << "this FFmpeg build lacks the encoder";
    ScratchFile file("capture-compressed.avi");
    CaptureRig rig;
    rig.Build(file.Path(), video.Get(), audio.Get());
    const RunWindow run = rig.CaptureFor(5s);
    ExpectWholeCapture(rig, run, file.Path(), c.videoCodec, c.audioCodec);
}

using dshow::AudioCodec;
using dshow::VideoCodec;
INSTANTIATE_TEST_SUITE_P(EachCompressor, CompressedCapture,
                         testing::Values(CompressorCase{VideoCodec::Mjpeg, {}, "mjpeg", "pcm_s16le"},
                                         CompressorCase{VideoCodec::Mpeg4, {}, "mpeg4", "pcm_s16le"},
                                         CompressorCase{VideoCodec::H264, {}, "h264", "pcm_s16le"},
                                         CompressorCase{VideoCodec::Ffv1, {}, "ffv1", "pcm_s16le"},
                                         CompressorCase{VideoCodec::HuffYuv, {}, "huffyuv", "pcm_s16le"},
                                         CompressorCase{{}, AudioCodec::MuLaw, "rawvideo", "pcm_mulaw"},
                                         CompressorCase{{}, AudioCodec::ALaw, "rawvideo", "pcm_alaw"},
                                         CompressorCase{{}, AudioCodec::ImaAdpcm, "rawvideo", "adpcm_ima_wav"},
                                         CompressorCase{{}, AudioCodec::Mp2, "rawvideo", "mp2"},
                                         CompressorCase{VideoCodec::Mjpeg, AudioCodec::Mp3, "mjpeg", "mp3"}));

TEST(CaptureToFile, HeldBackByStopAtWritesNoFile)
{
    ScratchFile file("capture-held.avi");
    CaptureRig rig;
    rig.Build(file.Path());
    for (const GUID& major : {MEDIATYPE_Video, MEDIATYPE_Audio}) {
        ComPtr<IAMStreamControl> input = MuxInputControl(rig.mux.Get(), major);
        ASSERT_TRUE(input);
        ASSERT_EQ(input->StopAt(nullptr, FALSE, 0), S_OK);
    }
    rig.RunUntilDelivered(rig.camera.Get(), 30);
    EXPECT_FALSE(std::filesystem::exists(file.Path()));
}

TEST(CaptureToFile, StartAtMidRunCapturesFromThatMoment)
{
    ScratchFile file("capture-late.avi");
    CaptureRig rig;
    rig.Build(file.Path());
    std::vector<ComPtr<IAMStreamControl>> inputs;
    for (const GUID& major : {MEDIATYPE_Video, MEDIATYPE_Audio}) {
        inputs.push_back(MuxInputControl(rig.mux.Get(), major));
        ASSERT_TRUE(inputs.back());
        ASSERT_EQ(inputs.back()->StopAt(nullptr, FALSE, 0), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(rig.control->Run()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return rig.VideoCounts().delivered >= 30; }));
    EXPECT_FALSE(std::filesystem::exists(file.Path())) << "written while held back";
    const auto starting = std::chrono::steady_clock::now();
    for (const auto& input : inputs)
        ASSERT_EQ(input->StartAt(nullptr, 0), S_OK);
    const FrameCounts before = rig.VideoCounts();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return rig.VideoCounts().delivered >= before.delivered + 30; }));
    ASSERT_EQ(rig.control->Stop(), S_OK);
    const std::chrono::duration<double> started = std::chrono::steady_clock::now() - starting;
    const FrameCounts after = rig.VideoCounts();

    // The frames delivered from the start on, give or take the one on its way then, and
    // nothing from before it.
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_NEAR(CountFrames(file.Path(), "v:0"), after.delivered - before.delivered, 1);
    const double videoEnd = StreamEnd(file.Path(), "v:0");
    const double audioEnd = StreamEnd(file.Path(), "a:0");
    EXPECT_LT(videoEnd, started.count() + 0.1);
    EXPECT_LT(std::abs(videoEnd - audioEnd), kEndsApart) << "video ends at " << videoEnd << " s, audio at "
                                                           << audioEnd << " s";
}

// A coder far slower than the camera, in the compressors' own filter: each frame takes
// half a second and comes out as it went in.
class SlowEncoder {
public:
    HRESULT Encode(std::span<const std::uint8_t> frame, std::int64_t time, std::vector<dshow::EncodedPacket>& out)
    {
        std::this_thread::sleep_for(500ms);
        out.push_back({std::vector<std::uint8_t>(frame.begin(), frame.end()), time, true});
        ++coded;
        return S_OK;
    }
    HRESULT Flush(std::vector<dshow::EncodedPacket>&) { return S_OK; }

    std::atomic<int>& coded;
};

class SlowCoder final : public dshow::CompressorFilter<SlowEncoder> {
public:
    SlowCoder() : CompressorFilter(MakeGuid("7B3F0C21-5D1E-4C7A-8E55-1A2B3C4D5E70")) {}
    int Coded() const { return coded_; }

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    std::vector<dshow::MediaType> OutputTypesFor(const dshow::MediaType& input) override { return {input}; }
    HRESULT MakeEncoder(std::unique_ptr<SlowEncoder>& encoder) override
    {
        encoder.reset(new SlowEncoder{coded_});
        return S_OK;
    }

private:
    std::atomic<int> coded_{0};
};

// Stopping does not wait for a coder's backlog: what it has not coded when the file ends
// a moment later is dropped and counted, and every frame counted as delivered is in the file.
TEST(CaptureToFile, StoppingDropsAndCountsWhatASlowCoderHasNotCodedYet)
{
    ScratchFile file("capture-backlog.avi");
    CaptureRig rig;
    auto coder = MakeComObject<SlowCoder>();
    rig.Build(file.Path(), coder.Get());
    ASSERT_TRUE(SUCCEEDED(rig.control->Run()));
    // The coder's queue holds about a second of frames; a drop says it is full.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return rig.VideoCounts().dropped > 0; }));
    const int codedBeforeStop = coder->Coded();
    ASSERT_EQ(rig.control->Stop(), S_OK);
    const FrameCounts after = rig.VideoCounts();

    // Some thirty frames were queued, fifteen seconds of coding; the wait for the coder
    // leaves it time for a few at most.
    EXPECT_LE(coder->Coded() - codedBeforeStop, 5);
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(CountFrames(file.Path(), "v:0"), after.delivered);
    EXPECT_EQ(after.delivered, coder->Coded());
}

} // namespace
} // namespace capturetest
