/*
 * Runs a generated tone through AudioEncoder, writes the packets into an AVI with AviWriter, then
 * probes the file and decodes it back to judge the result. The parameterized suite takes one codec
 * at a time and walks through the output formats listed for it, so a newly listed format is tested
 * without a change here. The order in a run matters: stream added, writer begun, packets written,
 * writer finished, and then the file is read.
 */
#include <gtest/gtest.h>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/avi/ToneAnalysis.h"
#include "dshow/media/codecs/AudioEncoder.h"

namespace dshow::test {
namespace {

TEST(AudioEncoder, ThisFfmpegOffersTheAviCompressors)
{
    std::vector<std::string> names;
    for (const auto& info : AvailableAudioEncoders())
        names.push_back(info.encoderName);
    // The whole vector is compared, so an ffmpeg built without one of these encoders fails the
    // test, as does a changed order.
    EXPECT_EQ(names, (std::vector<std::string>{"pcm_mulaw", "pcm_alaw", "adpcm_ima_wav", "mp2", "libmp3lame"}));
}

struct AudioCase {
    AudioCodec codec;
    const char* codecName;  // as ffprobe names it
};

class EachAudioEncoder : public ::testing::TestWithParam<AudioCase> {};

// Every listed output format can be produced; each gives an AVI whose audio plays as the
// tone that went in.
TEST_P(EachAudioEncoder, EveryListedFormatGivesAPlayableTone)
{
    const auto formats = AudioEncoderOutputFormats(GetParam().codec);
    // Without this check an empty list would skip the loop and pass with nothing tested.
    ASSERT_FALSE(formats.empty());
    for (const AviAudioFormat& wanted : formats) {
        const std::string label = std::string(GetParam().codecName) + " " + std::to_string(wanted.samplesPerSec) + "x" +
                                  std::to_string(wanted.channels) + " " + std::to_string(wanted.avgBytesPerSec);
        std::unique_ptr<AudioEncoder> encoder;
        ASSERT_EQ(AudioEncoder::Create(GetParam().codec, wanted, encoder), S_OK) << label;
        EXPECT_EQ(encoder->OutputFormat().formatTag, wanted.formatTag);
        EXPECT_EQ(encoder->OutputFormat().avgBytesPerSec, wanted.avgBytesPerSec) << label;

        ScratchFile file("audio.avi");
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        int audio = -1;
        ASSERT_EQ(writer.AddAudioStream(encoder->OutputFormat(), audio), S_OK) << label;
        ASSERT_EQ(writer.Begin(), S_OK);
        const std::int64_t rate = wanted.samplesPerSec;
        std::vector<EncodedPacket> packets;
        for (std::int64_t buffer = 0; buffer < 20; ++buffer) {  // 100 ms each
            const std::int64_t first = buffer * rate / 10;
            // The count is the difference of two rounded positions, so the buffers join without
            // gap or overlap. A rate of 11025 would give 1102 samples, then 2205 - 1102 = 1103,
            // and the 20 buffers add up to exactly two seconds.
            const std::int64_t count = (buffer + 1) * rate / 10 - first;
            ASSERT_EQ(encoder->Encode(MakeTone(wanted.samplesPerSec, wanted.channels, first, count, 440),
                                      first * kSecond / rate, packets),
                      S_OK);
        }
        ASSERT_EQ(encoder->Flush(packets), S_OK);
        for (const auto& packet : packets)
            ASSERT_EQ(writer.WriteAudio(audio, packet.data, packet.time), S_OK) << label;
        ASSERT_EQ(writer.Finish(), S_OK);

        EXPECT_EQ(DecodeErrors(file.Path()), "") << label;
        auto fields = ProbeStreamFields(file.Path(), "a:0", "codec_name,sample_rate,channels");
        EXPECT_EQ(fields["codec_name"], GetParam().codecName) << label;
        EXPECT_EQ(fields["sample_rate"], std::to_string(wanted.samplesPerSec)) << label;
        EXPECT_EQ(fields["channels"], std::to_string(wanted.channels)) << label;
        const auto samples = DecodeMono(file.Path(), 8000);
        // Decoding at 8000 Hz makes the limits the same for all formats: 2 s is 16000 samples, and
        // 0.1 s allows 800 either way for codec delay and padding.
        EXPECT_NEAR(samples.size() / 8000.0, 2.0, 0.1) << label;
        EXPECT_GT(EnergyShareAt(samples, 4000, 8000, 440, 8000), 0.9) << label;
    }
}

// The codec name also becomes the test name's suffix, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, EachAudioEncoder,
    ::testing::Values(AudioCase{AudioCodec::MuLaw, "pcm_mulaw"}, AudioCase{AudioCodec::ALaw, "pcm_alaw"},
                      AudioCase{AudioCodec::ImaAdpcm, "adpcm_ima_wav"}, AudioCase{AudioCodec::Mp2, "mp2"},
                      AudioCase{AudioCodec::Mp3, "mp3"}),
    [](const auto& info) { return std::string(info.param.codecName); });

TEST(AudioEncoder, RefusesFormatsItDoesNotList)
{
    std::unique_ptr<AudioEncoder> encoder;
    AviAudioFormat format = AudioEncoderOutputFormats(AudioCodec::Mp3).front();
    // One field of a listed format is changed, so the refusal can come from nothing else.
    format.avgBytesPerSec = 12345;
    EXPECT_EQ(AudioEncoder::Create(AudioCodec::Mp3, format, encoder), E_INVALIDARG);
    format = AudioEncoderOutputFormats(AudioCodec::MuLaw).front();
    format.samplesPerSec = 12345;
    EXPECT_EQ(AudioEncoder::Create(AudioCodec::MuLaw, format, encoder), E_INVALIDARG);
    ASSERT_EQ(AudioEncoder::Create(AudioCodec::MuLaw, AudioEncoderOutputFormats(AudioCodec::MuLaw)[1], encoder), S_OK);
    std::vector<EncodedPacket> packets;
    EXPECT_EQ(encoder->Encode(std::vector<std::uint8_t>(3), 0, packets), E_INVALIDARG);  // half a sample frame
}

}  // namespace
}  // namespace dshow::test
