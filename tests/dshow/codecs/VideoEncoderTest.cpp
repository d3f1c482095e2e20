/*
 * Drives the video encoders with a synthetic moving picture and checks packets, key frames and the
 * finished AVI. EncodeToAvi is the shared path: it creates the encoder, collects the packets of
 * all frames and of the flush, writes them to a file and returns them, so a test can compare what
 * the encoder said with what ffprobe reads. Other tests call the encoder directly where frame
 * times or key frame requests matter. The state tests cover the saved form of
 * VideoEncoderSettings, in which LoadState must accept a state completely or leave the settings
 * alone.
 */
#include <gtest/gtest.h>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/media/codecs/VideoEncoder.h"

namespace dshow::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A moving picture, so that inter-frame coders have something to code.
std::vector<std::uint8_t> MovingFrame(RawPixelFormat format, int index)
{
    const RawFrameLayout layout{format, kWidth, kHeight};
    std::vector<std::uint8_t> frame(RawFrameSize(layout));
    const std::size_t stride = RawFrameStride(layout);
    // Fills the whole stride, padding included, and the cast keeps the low eight bits. The index
    // adds 5 to the sum for each frame, which moves the pattern. For x = 7, y = 10, index 2 the
    // sum is 21 + 20 + 10 = 51, and 51 ^ 10 gives 57.
    for (int y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < stride; ++x)
            frame[y * stride + x] = static_cast<std::uint8_t>((x * 3 + static_cast<std::size_t>(y) * 2 + index * 5) ^ (y * x / 7));
    return frame;
}

// Encodes frames through the encoder into an AVI and returns the written packets.
std::vector<EncodedPacket> EncodeToAvi(VideoCodec codec, RawPixelFormat format, const VideoEncoderSettings& settings,
                                       int frames, const std::string& path)
{
    std::unique_ptr<VideoEncoder> encoder;
    // The frame interval is in units of 100 ns, so 333333 is about 30 frames a second. Failures
    // are reported with EXPECT since the function returns a value, and the null check below keeps
    // the rest from running without an encoder.
    EXPECT_EQ(VideoEncoder::Create(codec, {format, kWidth, kHeight}, 333333, settings, encoder), S_OK);
    if (!encoder)
        return {};
    PositionedFileSink sink(path, PositionedFileSink::Mode::Overwrite);
    // Declared after the sink it writes to, so it is destroyed before it.
    AviWriter writer(sink);
    int video = -1;
    EXPECT_EQ(writer.AddVideoStream(encoder->OutputFormat(), video), S_OK);
    EXPECT_EQ(writer.Begin(), S_OK);
    std::vector<EncodedPacket> packets;
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(encoder->Encode(MovingFrame(format, i), i * 333333, packets), S_OK);
    // An encoder may hold frames back, so the packet list is complete only after the flush;
    // writing starts after that.
    EXPECT_EQ(encoder->Flush(packets), S_OK);
    for (const auto& packet : packets)
        EXPECT_EQ(writer.WriteVideoFrame(video, packet.data, packet.time, packet.keyFrame), S_OK);
    EXPECT_EQ(writer.Finish(), S_OK);
    return packets;
}

TEST(VideoEncoder, ThisFfmpegOffersTheAviCompressors)
{
    std::vector<std::string> names;
    for (const auto& info : AvailableVideoEncoders())
        names.push_back(info.encoderName);
    // These are encoder names, which can differ from the codec names that ffprobe reports: libx264
    // here is h264 in the cases below.
    EXPECT_EQ(names, (std::vector<std::string>{"mjpeg", "mpeg4", "libx264", "ffv1", "huffyuv"}));
}

struct EncoderCase {
    VideoCodec codec;
    const char* codecName;  // as ffprobe names the decoded stream
};

class EachEncoder : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EachEncoder, EncodesEveryInputFormatIntoAPlayableAvi)
{
    for (RawPixelFormat format : {RawPixelFormat::Rgb24, RawPixelFormat::Rgb32, RawPixelFormat::Yuy2}) {
        ScratchFile file("encoded.avi");
        const auto packets = EncodeToAvi(GetParam().codec, format, {}, 30, file.Path());
        // One packet for each frame. A frame lost inside the encoder would show here before the
        // file is looked at.
        ASSERT_EQ(packets.size(), 30u) << GetParam().codecName;
        EXPECT_EQ(DecodeErrors(file.Path()), "") << GetParam().codecName;
        EXPECT_EQ(ProbeStream(file.Path(), "v:0", "codec_name"), GetParam().codecName);
        EXPECT_EQ(ProbeStream(file.Path(), "v:0", "width"), std::to_string(kWidth));
        EXPECT_EQ(ProbeStream(file.Path(), "v:0", "height"), std::to_string(kHeight));
        EXPECT_EQ(CountFrames(file.Path(), "v:0"), 30) << GetParam().codecName;
        // 333333 and 10000000 share no factor, so the fraction appears unreduced, just as the
        // header holds it.
        EXPECT_EQ(ProbeStream(file.Path(), "v:0", "time_base"), "333333/10000000");  // the AVI header rate
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, EachEncoder,
    ::testing::Values(EncoderCase{VideoCodec::Mjpeg, "mjpeg"}, EncoderCase{VideoCodec::Mpeg4, "mpeg4"},
                      EncoderCase{VideoCodec::H264, "h264"}, EncoderCase{VideoCodec::Ffv1, "ffv1"},
                      EncoderCase{VideoCodec::HuffYuv, "huffyuv"}),
    [](const auto& info) { return std::string(info.param.codecName); });

TEST(VideoEncoder, KeyFramesFollowTheInterval)
{
    // These two predict pictures from other pictures, so the interval shows in their output.
    for (VideoCodec codec : {VideoCodec::Mpeg4, VideoCodec::H264}) {
        ScratchFile file("gop.avi");
        const auto packets = EncodeToAvi(codec, RawPixelFormat::Yuy2, {75, 10}, 30, file.Path());
        std::vector<int> keys;
        for (std::size_t i = 0; i < packets.size(); ++i)
            if (packets[i].keyFrame)
                keys.push_back(static_cast<int>(i));
        // The settings are quality 75 and a key frame interval of 10. Of the 30 frames, numbers 0,
        // 10 and 20 start a group; the next would be 30, one past the end.
        EXPECT_EQ(keys, (std::vector<int>{0, 10, 20}));
        // Reads the flags back from the file, where ffprobe prints a K for a key packet. This
        // shows that the writer stored them and not just that the encoder reported them.
        const auto flags = RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " +
                                      Quote(file.Path()))
                               .output;
        EXPECT_EQ(std::count(flags.begin(), flags.end(), 'K'), 3);
    }
}

TEST(VideoEncoder, FramesAfterAGapOrAHeldBackStretchStartWithAKeyFrame)
{
    for (VideoCodec codec : {VideoCodec::Mpeg4, VideoCodec::H264}) {
        std::unique_ptr<VideoEncoder> encoder;
        // Nine frames are encoded with an interval of 30, so the frame count alone would make the
        // first one the single key frame.
        ASSERT_EQ(VideoEncoder::Create(codec, {RawPixelFormat::Yuy2, kWidth, kHeight}, 333333, {75, 30}, encoder), S_OK);
        std::vector<EncodedPacket> packets;
        // Frame slots 0, 1, 2, then 40 to 44: the frames in between never came. Slot 45
        // follows a stretch held back upstream, which left no gap in the times.
        for (int slot : {0, 1, 2, 40, 41, 42, 43, 44, 45}) {
            // The request must come before the Encode call of the frame it is meant for.
            if (slot == 45)
                encoder->StartKeyFrame();
            ASSERT_EQ(encoder->Encode(MovingFrame(RawPixelFormat::Yuy2, slot), slot * 333333LL, packets), S_OK);
        }
        ASSERT_EQ(encoder->Flush(packets), S_OK);
        std::vector<int> keys;
        for (std::size_t i = 0; i < packets.size(); ++i)
            if (packets[i].keyFrame)
                keys.push_back(static_cast<int>(i));
        // These are packet positions, not slots: slots 0, 1, 2 are packets 0 to 2, slot 40 after
        // the gap is packet 3, and slot 45 after the request is packet 8.
        EXPECT_EQ(keys, (std::vector<int>{0, 3, 8}));
    }
}

TEST(VideoEncoderState, RoundTripsAndChangesTheOutput)
{
    VideoEncoderSettings settings{10, 30};
    const auto low = SaveState(settings);
    ASSERT_EQ(low.size(), kVideoEncoderStateSize);
    EXPECT_EQ(low[0], kVideoEncoderStateVersion);
    // Differs from the saved settings in both fields, so equality afterwards proves that both were
    // loaded.
    VideoEncoderSettings loaded{95, 7};
    ASSERT_EQ(LoadState(low, loaded), S_OK);
    EXPECT_EQ(loaded, settings);

    // The state set on a compressor shows in what it writes.
    ScratchFile small("q10.avi");
    ScratchFile large("q95.avi");
    EncodeToAvi(VideoCodec::Mjpeg, RawPixelFormat::Rgb24, loaded, 10, small.Path());
    ASSERT_EQ(LoadState(SaveState({95, 30}), loaded), S_OK);
    EncodeToAvi(VideoCodec::Mjpeg, RawPixelFormat::Rgb24, loaded, 10, large.Path());
    // Quality 95 must give a file more than half as large again as quality 10; a setting that got
    // lost on the way would leave the two about equal.
    EXPECT_GT(FileSize(large.Path()), FileSize(small.Path()) * 3 / 2);
}

TEST(VideoEncoderState, RefusesUnknownOrDamagedStateWithoutChange)
{
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},                      // empty
        {1, 50, 10},             // short
        {1, 50, 10, 0, 0},       // long
        {2, 50, 10, 0},          // unknown version
        {0, 50, 10, 0},          // unknown version
        {1, 0, 10, 0},           // quality out of range
        {1, 101, 10, 0},         // quality out of range
        {1, 50, 0, 0},           // no key frames
    };
    for (const auto& state : refused) {
        // Neither value occurs in the table, so even a partly applied state would show in the
        // comparison.
        VideoEncoderSettings settings{42, 17};
        EXPECT_EQ(LoadState(state, settings), E_INVALIDARG) << state.size();
        EXPECT_EQ(settings, (VideoEncoderSettings{42, 17}));
    }
    VideoEncoderSettings settings;
    // The upper limits are still valid: quality 100, and both interval bytes at 0xFF, which make
    // 65535.
    ASSERT_EQ(LoadState(std::vector<std::uint8_t>{1, 100, 0xFF, 0xFF}, settings), S_OK);
    EXPECT_EQ(settings, (VideoEncoderSettings{100, 65535}));
}

TEST(VideoEncoder, RefusesBadArguments)
{
    std::unique_ptr<VideoEncoder> encoder;
    // The three calls each spoil one argument: a width of 0, a frame interval of 0 and a quality
    // of 0. The pointer starts null and must still be null after them.
    EXPECT_EQ(VideoEncoder::Create(VideoCodec::Mjpeg, {RawPixelFormat::Rgb24, 0, 240}, 333333, {}, encoder), E_INVALIDARG);
    EXPECT_EQ(VideoEncoder::Create(VideoCodec::Mjpeg, {RawPixelFormat::Rgb24, 320, 240}, 0, {}, encoder), E_INVALIDARG);
    EXPECT_EQ(VideoEncoder::Create(VideoCodec::Mjpeg, {RawPixelFormat::Rgb24, 320, 240}, 333333, {0, 1}, encoder),
              E_INVALIDARG);
    EXPECT_EQ(encoder, nullptr);
    ASSERT_EQ(VideoEncoder::Create(VideoCodec::Mjpeg, {RawPixelFormat::Rgb24, 320, 240}, 333333, {}, encoder), S_OK);
    std::vector<EncodedPacket> packets;
    // A full frame would be 320 * 240 * 3 = 230400 bytes. The refused call must leave the packet
    // list as it was.
    EXPECT_EQ(encoder->Encode(std::vector<std::uint8_t>(100), 0, packets), E_INVALIDARG);  // short frame
    EXPECT_TRUE(packets.empty());
}

}  // namespace
}  // namespace dshow::test
