#include <gtest/gtest.h>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"

namespace dshow::test {
namespace {

// 1920x1080 RGB24 at 30 fps passes the 1 GiB of the first RIFF after about 173 frames;
// the rest goes into OpenDML 'AVIX' RIFFs, and the whole file must play.
TEST(AviOpenDml, RawFullHdCapturePastOneGibPlaysToTheEnd)
{
    constexpr int kFrames = 200;
    ScratchFile file("opendml.avi");
    {
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        int video = -1;
        int audio = -1;
        ASSERT_EQ(writer.AddVideoStream(RawVideo(1920, 1080, 24), video), S_OK);
        ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(48000, 16, 2), audio), S_OK);
        ASSERT_EQ(writer.Begin(), S_OK);
        auto frame = MakeDibFrame(1920, 1080, 24);
        for (int i = 0; i < kFrames; ++i) {
            frame[i % frame.size()] ^= 0x55;  // frames differ, so a repeated frame would show
            ASSERT_EQ(writer.WriteVideoFrame(video, frame, i * 333333, true), S_OK) << i;
            ASSERT_EQ(writer.WriteAudio(audio, MakeTone(48000, 2, i * 1600, 1600, 440), i * 333333), S_OK);
        }
        ASSERT_EQ(writer.Finish(), S_OK);
        ASSERT_EQ(sink.Close(), S_OK);
    }
    EXPECT_GT(FileSize(file.Path()), 1ull << 30);
    const auto text = RunCommand("grep -c AVIX " + Quote(file.Path())).output;
    EXPECT_NE(text.rfind("0", 0), 0u) << "no OpenDML continuation RIFF";
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(CountFrames(file.Path(), "v:0"), kFrames);
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "nb_frames"), std::to_string(kFrames));
    EXPECT_NEAR(StreamEnd(file.Path(), "a:0"), kFrames / 30.0, 0.05);
}

}  // namespace
}  // namespace dshow::test
