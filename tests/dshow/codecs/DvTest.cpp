/*
 * Tests the PAL DV path in both directions on synthetic frames: DvEncoder packs a half-white
 * picture and a stereo tone into frames, ReadDvAudio takes the sound back out, and DvVideoDecoder
 * turns the picture into raw pixels. MakeDvFrames feeds all the tests and hands back the PCM it
 * used, so recovered audio can be compared byte for byte. Files written as raw DV or AVI are also
 * probed and decoded from outside, which shows that the frames suit other readers too. The refusal
 * tests damage one property of a good frame at a time.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/avi/ToneAnalysis.h"
#include "dshow/media/codecs/DvEncoder.h"
#include "dshow/media/codecs/DvSplitter.h"
#include "dshow/media/codecs/DvVideoDecoder.h"

namespace dshow::test {
namespace {

// A YUY2 picture, white in its top half and black in its bottom half.
std::vector<std::uint8_t> HalfWhitePicture()
{
    std::vector<std::uint8_t> picture(std::size_t{dv::kWidth} * dv::kHeight * 2);
    for (int y = 0; y < dv::kHeight; ++y)
        for (int x = 0; x < dv::kWidth * 2; x += 2) {
            // YUY2 keeps luma in the even bytes and chroma in the odd ones. 235 and 16 are white
            // and black in video range, and 128 is neutral chroma, so the picture is grey
            // throughout and one channel is enough to judge it later.
            picture[(std::size_t(y) * dv::kWidth * 2) + x] = y < dv::kHeight / 2 ? 235 : 16;
            picture[(std::size_t(y) * dv::kWidth * 2) + x + 1] = 128;
        }
    return picture;
}

// Appends the PCM of each frame to audioIn and returns the encoded frames. A function with a
// return value can't use the ASSERT macros, so a failed Create gives an empty vector, and callers
// check the size before they index it.
std::vector<std::vector<std::uint8_t>> MakeDvFrames(int count, std::vector<std::uint8_t>& audioIn)
{
    std::unique_ptr<DvEncoder> encoder;
    EXPECT_EQ(DvEncoder::Create(RawPixelFormat::Yuy2, encoder), S_OK);
    std::vector<std::vector<std::uint8_t>> frames;
    if (!encoder)
        return frames;
    const auto picture = HalfWhitePicture();
    for (int i = 0; i < count; ++i) {
        // The start position counts on from frame to frame, so the tone runs through without a
        // jump in phase. At 48000 samples a second and 25 frames a second, frame 3 starts at
        // sample 5760.
        const auto audio = MakeTone(dv::kAudioRate, 2, i * dv::kAudioSamplesPerFrame, dv::kAudioSamplesPerFrame, 1000);
        audioIn.insert(audioIn.end(), audio.begin(), audio.end());
        std::vector<std::uint8_t> frame;
        EXPECT_EQ(encoder->EncodeFrame(picture, audio, frame), S_OK);
        frames.push_back(std::move(frame));
    }
    return frames;
}

TEST(Dv, EncodedFramesAreStandardPalDvWithTheirAudio)
{
    std::vector<std::uint8_t> audioIn;
    const auto frames = MakeDvFrames(25, audioIn);
    ASSERT_EQ(frames.size(), 25u);
    ScratchFile file("camera.dv");
    {
        std::ofstream out(file.Path(), std::ios::binary);
        for (const auto& frame : frames) {
            // Raw DV has no container around it: a reader finds the next frame by the fixed size
            // alone, so one frame of another length would shift all that follow.
            ASSERT_EQ(frame.size(), dv::kFrameBytes);
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "codec_name"), "dvvideo");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "width"), "720");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "height"), "576");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "r_frame_rate"), "25/1");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "sample_rate"), "48000");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "channels"), "2");
    EXPECT_EQ(CountFrames(file.Path(), "v:0"), 25);
}

// The audio read from the frame's fixed positions is exactly the PCM that went in; written
// to an AVI beside the DV video (the frame itself), it plays.
TEST(Dv, SplitterRecoversVideoAndAudioForAnAvi)
{
    std::vector<std::uint8_t> audioIn;
    const auto frames = MakeDvFrames(25, audioIn);
    ScratchFile file("dv.avi");
    PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
    AviWriter writer(sink);
    AviVideoFormat dvsd;
    dvsd.width = dv::kWidth;
    dvsd.height = dv::kHeight;
    dvsd.compression = MakeFourcc('d', 'v', 's', 'd');
    dvsd.frameInterval = dv::kFrameInterval;
    int video = -1;
    int audio = -1;
    ASSERT_EQ(writer.AddVideoStream(dvsd, video), S_OK);
    ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(48000, 16, 2), audio), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    std::vector<std::uint8_t> audioOut;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(IsPalDvFrame(frames[i]));
        // The reader wants room for kDvMaxAudioBytes whatever the frame holds, so the buffer
        // starts at that size and is cut to the bytes written afterwards.
        std::vector<std::uint8_t> pcm(kDvMaxAudioBytes);
        std::size_t written = 0;
        ASSERT_EQ(ReadDvAudio(frames[i], pcm, written), S_OK);
        ASSERT_EQ(written, dv::kAudioBytesPerFrame);
        pcm.resize(written);
        const std::int64_t time = static_cast<std::int64_t>(i) * dv::kFrameInterval;
        // The last argument marks a key frame, which holds for all DV frames since none refers to
        // another.
        ASSERT_EQ(writer.WriteVideoFrame(video, frames[i], time, true), S_OK);
        ASSERT_EQ(writer.WriteAudio(audio, pcm, time), S_OK);
        audioOut.insert(audioOut.end(), pcm.begin(), pcm.end());
    }
    ASSERT_EQ(writer.Finish(), S_OK);
    // DV stores 16-bit samples uncompressed, merely shuffled over the frame, so equality is exact
    // and no tolerance is needed.
    EXPECT_EQ(audioOut, audioIn);
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "codec_name"), "dvvideo");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_GT(EnergyShareAt(DecodeMono(file.Path(), 48000), 0, 48000, 1000, 48000), 0.95);
}

TEST(Dv, AudioReaderRefusesWhatIsNoPalDvFrameWith16BitAudio)
{
    std::vector<std::uint8_t> audioIn;
    const auto frames = MakeDvFrames(1, audioIn);
    ASSERT_EQ(frames.size(), 1u);
    std::vector<std::uint8_t> pcm(kDvMaxAudioBytes);
    // Starts at 1 so that the later check for 0 proves the reader clears it on failure.
    std::size_t written = 1;
    EXPECT_EQ(ReadDvAudio(std::vector<std::uint8_t>(dv::kFrameBytes, 0x5A), pcm, written), E_FAIL);
    EXPECT_EQ(ReadDvAudio({}, pcm, written), E_FAIL);
    EXPECT_EQ(written, 0u);
    std::vector<std::uint8_t> shortFrame(frames[0].begin(), frames[0].end() - 1);
    EXPECT_EQ(ReadDvAudio(shortFrame, pcm, written), E_FAIL);
    std::vector<std::uint8_t> ntsc = frames[0];
    // Byte 3 follows the three-byte ID of the header block, and its top bit is set for the
    // 625-line system. Clearing it makes the frame claim 525 lines while its length stays right,
    // so the refusal has to come from the flag.
    ntsc[3] &= 0x7F;
    EXPECT_EQ(ReadDvAudio(ntsc, pcm, written), E_FAIL);
    // 12-bit audio is refused, and so is a frame without an audio source pack (the pack
    // sits in the fourth audio block of even sequences, the first of odd ones).
    const std::size_t packs[] = {6 * 80 + 3 * 16 * 80 + 3, 12000 + 6 * 80 + 3};
    std::vector<std::uint8_t> twelveBit = frames[0];
    std::vector<std::uint8_t> noPack = frames[0];
    for (std::size_t pack : packs) {
        // The low three bits of the pack's last byte give the sample size: 0 is 16-bit, 1 is
        // 12-bit. The upper bits keep their values.
        twelveBit[pack + 4] = static_cast<std::uint8_t>((twelveBit[pack + 4] & ~0x07) | 0x01);
        // The first byte of a pack is its type, and 0xFF marks a pack without information.
        noPack[pack] = 0xFF;
    }
    EXPECT_EQ(ReadDvAudio(twelveBit, pcm, written), E_FAIL);
    EXPECT_EQ(ReadDvAudio(noPack, pcm, written), E_FAIL);
    // A buffer one byte too small is the caller's error and has its own code, apart from the
    // E_FAIL of a bad frame. The success after it shows that the unaltered frame is fine, so the
    // refusals above came from the alterations.
    EXPECT_EQ(ReadDvAudio(frames[0], std::span<std::uint8_t>(pcm).first(kDvMaxAudioBytes - 1), written),
              E_INVALIDARG);
    EXPECT_EQ(ReadDvAudio(frames[0], pcm, written), S_OK);
}

// Luma of a decoded pixel, whatever the output format; row 0 is the top of the picture.
int LumaAt(const std::vector<std::uint8_t>& picture, const RawFrameLayout& layout, int x, int y)
{
    const std::size_t stride = RawFrameStride(layout);
    if (layout.format == RawPixelFormat::Yuy2)
        return picture[y * stride + x * 2];
    const int bytes = layout.format == RawPixelFormat::Rgb24 ? 3 : 4;
    // RGB frames hold the last picture row first: row 0 of a 576-line picture is row 575 in
    // memory.
    const std::size_t row = static_cast<std::size_t>(layout.height - 1 - y);  // bottom-up
    return picture[row * stride + x * bytes + 1];  // green
}

TEST(Dv, DecoderGivesEachDisplaySizeInEachFormat)
{
    std::vector<std::uint8_t> audioIn;
    const auto frames = MakeDvFrames(1, audioIn);
    ASSERT_EQ(frames.size(), 1u);
    const struct {
        int code;
        int width;
        int height;
    } sizes[] = {{1000, 720, 576}, {1001, 360, 288}, {1002, 180, 144}, {1003, 88, 72}};
    for (const auto& size : sizes)
        for (RawPixelFormat format : {RawPixelFormat::Rgb24, RawPixelFormat::Rgb32, RawPixelFormat::Yuy2}) {
            std::unique_ptr<DvVideoDecoder> decoder;
            ASSERT_EQ(DvVideoDecoder::Create(size.code, format, decoder), S_OK);
            const RawFrameLayout& layout = decoder->OutputLayout();
            EXPECT_EQ(layout.width, size.width);
            EXPECT_EQ(layout.height, size.height);
            std::vector<std::uint8_t> picture(RawFrameSize(layout));
            ASSERT_EQ(decoder->Decode(frames[0], picture), S_OK) << size.code;
            // The probes sit in the middle of each half, rows 144 and 432 of 576, away from the
            // edge that compression and scaling blur. The limits of 200 and 40 fit both
            // video-range luma (235 and 16) and full-range RGB (255 and 0).
            EXPECT_GT(LumaAt(picture, layout, size.width / 2, size.height / 4), 200) << size.code;
            EXPECT_LT(LumaAt(picture, layout, size.width / 2, size.height * 3 / 4), 40) << size.code;
        }
    std::unique_ptr<DvVideoDecoder> decoder;
    // 999 and 1004 lie just outside the accepted codes at either end.
    EXPECT_EQ(DvVideoDecoder::Create(999, RawPixelFormat::Rgb24, decoder), E_INVALIDARG);
    EXPECT_EQ(DvVideoDecoder::Create(1004, RawPixelFormat::Rgb24, decoder), E_INVALIDARG);
    ASSERT_EQ(DvVideoDecoder::Create(1000, RawPixelFormat::Rgb24, decoder), S_OK);
    // The output buffer has the right size here, so the bad input alone causes the E_FAIL; in the
    // next case the frame is good and the buffer is one byte short.
    std::vector<std::uint8_t> picture(RawFrameSize(decoder->OutputLayout()));
    EXPECT_EQ(decoder->Decode(std::vector<std::uint8_t>(1000, 1), picture), E_FAIL);
    std::vector<std::uint8_t> shortPicture(picture.size() - 1);
    EXPECT_EQ(decoder->Decode(frames[0], shortPicture), E_INVALIDARG);
}

}  // namespace
}  // namespace dshow::test
