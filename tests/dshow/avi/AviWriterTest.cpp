/*
 * Runs AviWriter over small synthetic captures and checks the resulting files mostly with ffprobe
 * and ffmpeg, so that independent readers judge them. A capture adds its streams, calls Begin,
 * writes frames and sound with times in 100 ns units, calls Finish and is then probed at its
 * scratch path. The add calls hand back the stream indexes that later writes use. Refused calls
 * and a sink that runs out of room are covered as well, by their error codes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"

namespace dshow::test {
namespace {

struct RawCase {
    const char* name;
    AviVideoFormat format;
    const char* codecName;
    const char* pixelFormat;
};

class RawVideoWithAudio : public ::testing::TestWithParam<RawCase> {};

// Two seconds of 30 fps video and 44.1 kHz stereo PCM, delivered interleaved as a capture
// graph delivers them.
TEST_P(RawVideoWithAudio, PlaysWithAllFramesAndMatchingDurations)
{
    const RawCase& c = GetParam();
    ScratchFile file(std::string(c.name) + ".avi");
    PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
    AviWriter writer(sink);
    int video = -1;
    int audio = -1;
    ASSERT_EQ(writer.AddVideoStream(c.format, video), S_OK);
    ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(44100, 16, 2), audio), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    // MakeDibFrame stores three colour bytes for each pixel and would run past a 16-bit one, so
    // YUY2, with two pixels in four bytes, has its own maker.
    const auto frame = c.format.compression == MakeFourcc('Y', 'U', 'Y', '2')
                           ? MakeYuy2Frame(c.format.width, c.format.height, 90)
                           : MakeDibFrame(c.format.width, c.format.height, c.format.bitCount);
    std::int64_t samples = 0;
    for (int i = 0; i < 60; ++i) {
        const std::int64_t time = i * 333333;
        ASSERT_EQ(writer.WriteVideoFrame(video, frame, time, true), S_OK);
        // At 30 fps each frame takes 44100 / 30 = 1470 samples. The running count keeps the sine
        // unbroken from block to block and also gives the block's time: for i = 1, 1470 *
        // 10,000,000 / 44100 = 333333, the time of frame 1.
        const std::int64_t until = (i + 1) * 1470;
        ASSERT_EQ(writer.WriteAudio(audio, MakeTone(44100, 2, samples, until - samples, 440), samples * kSecond / 44100),
                  S_OK);
        samples = until;
    }
    ASSERT_EQ(writer.Finish(), S_OK);
    ASSERT_EQ(sink.Close(), S_OK);

    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "codec_name"), c.codecName);
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "pix_fmt"), c.pixelFormat);
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "width"), std::to_string(c.format.width));
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "height"), std::to_string(c.format.height));
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "r_frame_rate"), "10000000/333333");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "sample_rate"), "44100");
    EXPECT_EQ(CountFrames(file.Path(), "v:0"), 60);
    const double videoDuration = StreamEnd(file.Path(), "v:0");
    const double audioDuration = StreamEnd(file.Path(), "a:0");
    EXPECT_NEAR(videoDuration, 2.0, 0.05);
    EXPECT_NEAR(audioDuration, 2.0, 0.05);
}

// A width of 162 makes the 24-bit rows 486 bytes, padded to 488, so that case also covers row
// padding; the 160-pixel rows of the other two need none. The last lambda names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(Formats, RawVideoWithAudio,
    ::testing::Values(RawCase{"rgb24", RawVideo(162, 120, 24), "rawvideo", "bgr24"},
                      RawCase{"rgb32", RawVideo(160, 120, 32), "rawvideo", "bgra"},
                      RawCase{"yuy2",
                              [] {
                                  auto f = RawVideo(160, 120, 16);
                                  f.compression = MakeFourcc('Y', 'U', 'Y', '2');
                                  return f;
                              }(),
                              "rawvideo", "yuyv422"}),
    [](const auto& info) { return std::string(info.param.name); });

// MakeDibFrame puts the blue half first in memory, as bottom-up rows require. If the file gave the
// wrong orientation, blue would decode at the top, so one pixel from the first row and one from
// the last reveal a flip.
TEST(AviWriter, StoresBottomUpDibsTheRightWayUp)
{
    for (int bits : {24, 32}) {
        ScratchFile file("orientation.avi");
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        int video = -1;
        ASSERT_EQ(writer.AddVideoStream(RawVideo(64, 48, bits), video), S_OK);
        ASSERT_EQ(writer.Begin(), S_OK);
        ASSERT_EQ(writer.WriteVideoFrame(video, MakeDibFrame(64, 48, bits), 0, true), S_OK);
        ASSERT_EQ(writer.Finish(), S_OK);
        const auto rgb = FirstFrameRgb(file.Path());
        ASSERT_EQ(rgb.size(), 64u * 48 * 3) << bits;
        EXPECT_GT(rgb[0], 200) << "top left should be red, " << bits << " bit";
        EXPECT_LT(rgb[2], 50) << bits;
        // The last row starts at 47 * 64 * 3 = 9024; that byte is the red of its leftmost pixel
        // and 9026 the blue.
        const std::size_t bottom = (47 * 64) * 3;
        EXPECT_LT(rgb[bottom], 50) << bits;
        EXPECT_GT(rgb[bottom + 2], 200) << "bottom left should be blue, " << bits << " bit";
    }
}

// A camera that stalls for half a second, and one that delivers its first frame late:
// the frames after the gap keep their times and the header keeps the nominal rate.
TEST(AviWriter, GapsInVideoKeepFramesAtTheirCaptureTimes)
{
    ScratchFile file("gap.avi");
    PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
    AviWriter writer(sink);
    int video = -1;
    int audio = -1;
    ASSERT_EQ(writer.AddVideoStream(RawVideo(32, 24, 24, 400000), video), S_OK);  // 25 fps
    ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(8000, 16, 1), audio), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    const auto frame = MakeDibFrame(32, 24, 24);
    std::vector<std::int64_t> times;
    for (int i = 2; i < 25; ++i)  // first frame 80 ms late
        times.push_back(i * 400000);
    // Slots 25 to 37 get no frame. The jitter is well below half of a 40 ms slot, so each frame
    // still belongs to its own: i = 39 comes at 15,650,000, or 39.125 intervals.
    for (int i = 38; i < 75; ++i)  // 13 frames lost, the rest with 5 ms of jitter
        times.push_back(i * 400000 + ((i % 2) ? 50000 : -50000));
    for (std::int64_t time : times)
        ASSERT_EQ(writer.WriteVideoFrame(video, frame, time, true), S_OK);
    // 24000 samples at 8 kHz last 3 s, the same as 75 video slots of 40 ms, so neither stream has
    // to be carried on by Finish.
    ASSERT_EQ(writer.WriteAudio(audio, MakeTone(8000, 1, 0, 24000, 300), 0), S_OK);
    ASSERT_EQ(writer.Finish(), S_OK);
    EXPECT_EQ(writer.Stats(video).frames, times.size());
    // Slots 0 and 1 before the late first frame, plus the 13 lost ones.
    EXPECT_EQ(writer.Stats(video).emptyEntries, 15u);

    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "r_frame_rate"), "25/1");
    const auto decoded = FrameTimes(file.Path(), "v:0");
    ASSERT_EQ(decoded.size(), times.size());
    // A frame's time in the file is its slot number times the interval, so rounding can move it by
    // up to half a slot, 20 ms; the limit leaves 1 ms more.
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(decoded[i], double(times[i]) / kSecond, 0.021) << "frame " << i;
    EXPECT_NEAR(StreamEnd(file.Path(), "v:0"),
                StreamEnd(file.Path(), "a:0"), 0.05);
}

// Streams that stop a moment apart end together in the file: the shorter one is carried
// on, video with empty slots and sound with silence, and nothing written is cut. A stream
// that stopped long before the other (a lost microphone or camera) stays shorter.
TEST(AviWriter, StreamsThatStopApartEndTogether)
{
    struct Case {
        int frames;        // at 25 fps
        int audioSamples;  // at 8 kHz
        std::uint64_t emptyEntries;
        double videoEnd;   // seconds
        double audioEnd;
    };
    // In the first case video ends at 10 * 40 ms = 0.4 s and sound at 4800 / 8000 = 0.6 s, so 0.2
    // s is made up with 5 empty slots. In the second, sound ends at 0.2 s and gains 0.4 s of
    // silence. The last two pairs end 4.6 s and 9.8 s apart and stay as they are.
    for (const Case c : {Case{10, 4800, 5, 0.6, 0.6}, Case{15, 1600, 0, 0.6, 0.6}, Case{10, 40000, 0, 0.4, 5.0},
                         Case{250, 1600, 0, 10.0, 0.2}}) {
        SCOPED_TRACE(c.frames);
        ScratchFile file("ends.avi");
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        int video = -1;
        int audio = -1;
        ASSERT_EQ(writer.AddVideoStream(RawVideo(32, 24, 24, 400000), video), S_OK);
        ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(8000, 16, 1), audio), S_OK);
        ASSERT_EQ(writer.Begin(), S_OK);
        const auto frame = MakeDibFrame(32, 24, 24);
        for (int i = 0; i < c.frames; ++i)
            ASSERT_EQ(writer.WriteVideoFrame(video, frame, i * 400000, true), S_OK);
        ASSERT_EQ(writer.WriteAudio(audio, MakeTone(8000, 1, 0, c.audioSamples, 300), 0), S_OK);
        ASSERT_EQ(writer.Finish(), S_OK);
        ASSERT_EQ(sink.Close(), S_OK);

        EXPECT_EQ(writer.Stats(video).frames, static_cast<std::uint64_t>(c.frames));
        EXPECT_EQ(writer.Stats(video).emptyEntries, c.emptyEntries);
        EXPECT_EQ(DecodeErrors(file.Path()), "");
        EXPECT_EQ(CountFrames(file.Path(), "v:0"), c.frames);
        // Readers skip the empty slots when they list packets; the stream's length counts them.
        EXPECT_NEAR(std::stod(ProbeStream(file.Path(), "v:0", "duration")), c.videoEnd, 0.001);
        EXPECT_NEAR(StreamEnd(file.Path(), "a:0"), c.audioEnd, 0.001);
    }
}

// At 8000 one-byte samples a second, the block times put them at bytes 4000, 8000, 16000 and
// 40000. The spaces hold 0x80, the zero level of unsigned 8-bit PCM, and the last block ends at
// 44000, the size expected below.
TEST(AviWriter, FillsGapsInPcmAudioWithSilence)
{
    ScratchFile file("audiogap.avi");
    PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
    AviWriter writer(sink);
    int audio = -1;
    ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(8000, 8, 1), audio), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    const std::vector<std::uint8_t> block(4000, 0xC0);  // half a second
    ASSERT_EQ(writer.WriteAudio(audio, block, kSecond / 2), S_OK);   // starts late
    ASSERT_EQ(writer.WriteAudio(audio, block, kSecond), S_OK);
    ASSERT_EQ(writer.WriteAudio(audio, block, 2 * kSecond), S_OK);   // half a second lost
    ASSERT_EQ(writer.WriteAudio(audio, block, 5 * kSecond), S_OK);   // a stall of two and a half
    ASSERT_EQ(writer.Finish(), S_OK);
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    // Raw output without a header makes an index into pcm a sample number. RunCommand mixes in
    // stderr, so a decoder message would change the size and shift the samples.
    const auto pcm = RunCommand("ffmpeg -nostdin -v error -i " + Quote(file.Path()) + " -f u8 -").output;
    ASSERT_EQ(pcm.size(), 44000u);
    EXPECT_EQ(static_cast<std::uint8_t>(pcm[39999]), 0x80);
    EXPECT_EQ(static_cast<std::uint8_t>(pcm[40000]), 0xC0);
    EXPECT_EQ(static_cast<std::uint8_t>(pcm[100]), 0x80);         // leading silence
    EXPECT_EQ(static_cast<std::uint8_t>(pcm[4000 + 100]), 0xC0);
    EXPECT_EQ(static_cast<std::uint8_t>(pcm[12000 + 100]), 0x80);  // filled gap
    EXPECT_EQ(static_cast<std::uint8_t>(pcm[16000 + 100]), 0xC0);
}

TEST(AviWriter, KeepsMasterStreamAndIndexSettings)
{
    for (bool compatibility : {false, true}) {
        ScratchFile file("settings.avi");
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        EXPECT_EQ(writer.MasterStream(), -1);
        int video = -1;
        int audio = -1;
        ASSERT_EQ(writer.AddVideoStream(RawVideo(32, 24, 24), video), S_OK);
        ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(8000, 16, 1), audio), S_OK);
        // With two streams added, 2 is one past the last index, and -2 lies below the -1 that
        // means none.
        EXPECT_EQ(writer.SetMasterStream(2), E_INVALIDARG);
        EXPECT_EQ(writer.SetMasterStream(-2), E_INVALIDARG);
        EXPECT_EQ(writer.SetMasterStream(audio), S_OK);
        EXPECT_EQ(writer.MasterStream(), audio);
        writer.SetCompatibilityIndex(compatibility);
        EXPECT_EQ(writer.CompatibilityIndex(), compatibility);
        ASSERT_EQ(writer.Begin(), S_OK);
        ASSERT_EQ(writer.WriteVideoFrame(video, MakeDibFrame(32, 24, 24), 0, true), S_OK);
        ASSERT_EQ(writer.Finish(), S_OK);
        // The first RIFF always carries 'idx1', whatever the setting.
        const auto bytes = ReadFile(file.Path());
        // Building the string from iterators keeps the zero bytes that would end a C string. The
        // frame's pixels are only 0 and 255, so they cannot contain the tag by chance.
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("idx1"), std::string::npos);
    }
}

// E_INVALIDARG answers a bad argument and E_UNEXPECTED a call at the wrong stage. Neither spoils
// the writer: the same object goes on to accept a valid stream, Begin and Finish.
TEST(AviWriter, RefusesFormatsAndCallsOutOfOrder)
{
    ScratchFile file("refuse.avi");
    PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
    AviWriter writer(sink);
    int index = -1;
    EXPECT_EQ(writer.Begin(), E_UNEXPECTED);  // no stream
    EXPECT_EQ(writer.AddVideoStream(RawVideo(32, 24, 12), index), E_INVALIDARG);
    AviVideoFormat unknown = RawVideo(32, 24, 24);
    unknown.compression = MakeFourcc('Z', 'Z', 'Z', 'Z');
    EXPECT_EQ(writer.AddVideoStream(unknown, index), E_INVALIDARG);
    EXPECT_EQ(writer.AddVideoStream(RawVideo(32, 24, 24, 0), index), E_INVALIDARG);
    AviAudioFormat odd = MakePcmFormat(8000, 12, 1);
    EXPECT_EQ(writer.AddAudioStream(odd, index), E_INVALIDARG);
    ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(8000, 16, 2), index), S_OK);
    // A block is 2 channels * 2 bytes = 4 bytes, so these 8 bytes are valid and only the stage is
    // wrong; the 6 bytes further down are one and a half blocks.
    EXPECT_EQ(writer.WriteAudio(index, std::vector<std::uint8_t>(8), 0), E_UNEXPECTED);  // before Begin
    ASSERT_EQ(writer.Begin(), S_OK);
    EXPECT_EQ(writer.WriteAudio(index, std::vector<std::uint8_t>(6), 0), E_INVALIDARG);  // not whole blocks
    EXPECT_EQ(writer.WriteVideoFrame(index, std::vector<std::uint8_t>(6), 0, true), E_INVALIDARG);
    EXPECT_EQ(writer.WriteAudio(7, std::vector<std::uint8_t>(8), 0), E_INVALIDARG);
    int late = -1;
    EXPECT_EQ(writer.AddVideoStream(RawVideo(32, 24, 24), late), E_UNEXPECTED);
    EXPECT_EQ(writer.Finish(), S_OK);
    EXPECT_EQ(writer.WriteAudio(index, std::vector<std::uint8_t>(8), 0), E_UNEXPECTED);
}

// A sink that fails once the file would pass a size, as a full disk does.
class LimitedSink : public PositionedSink {
public:
    LimitedSink(PositionedSink& inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}
    HRESULT WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override
    {
        // A write past the limit is refused whole, so no part of it reaches the inner sink. One
        // that ends at or below the limit still passes, even after a refusal, so earlier parts of
        // the file can be rewritten.
        if (offset + data.size() > limit_)
            return HRESULT_FROM_ERRNO(ENOSPC);
        return inner_.WriteAt(offset, data);
    }

private:
    PositionedSink& inner_;
    std::uint64_t limit_;
};

TEST(AviWriter, ReportsTheSinkErrorAndLeavesAReadableFile)
{
    ScratchFile file("full.avi");
    PositionedFileSink fileSink(file.Path(), PositionedFileSink::Mode::Overwrite);
    // A frame is 160 * 120 * 3 = 57,600 bytes. Seven need 403,200 for the pixels alone, so the
    // failure comes with the seventh at the latest and the loop's 100 is just a stop.
    LimitedSink sink(fileSink, 400'000);
    AviWriter writer(sink);
    int video = -1;
    ASSERT_EQ(writer.AddVideoStream(RawVideo(160, 120, 24), video), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    // Frames a refresh apart: the header is brought up to date after each.
    constexpr std::int64_t kApart = AviWriter::kRefreshInterval;
    const auto frame = MakeDibFrame(160, 120, 24);
    HRESULT hr = S_OK;
    int written = 0;
    // The increment also runs after the failing call, so written includes the refused frame and
    // written - 1 is the number accepted.
    for (; written < 100 && hr == S_OK; ++written)
        hr = writer.WriteVideoFrame(video, frame, written * kApart, true);
    EXPECT_EQ(hr, HRESULT_FROM_ERRNO(ENOSPC));
    // The sink's error sticks: further writes, Finish and LastError all give that same code.
    EXPECT_EQ(writer.WriteVideoFrame(video, frame, written * kApart, true), HRESULT_FROM_ERRNO(ENOSPC));
    EXPECT_EQ(writer.Finish(), HRESULT_FROM_ERRNO(ENOSPC));
    EXPECT_EQ(writer.LastError(), HRESULT_FROM_ERRNO(ENOSPC));
    ASSERT_EQ(fileSink.Close(), S_OK);
    // Every frame accepted before the failure can be decoded.
    EXPECT_EQ(CountFrames(file.Path(), "v:0"), written - 1);
}

}  // namespace
}  // namespace dshow::test
