#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"

namespace dshow::test {
namespace {

constexpr int kFrames = 200;

// 1920x1080 RGB24 at 30 fps with 48 kHz audio: the first RIFF fills its 1 GiB after about
// 173 frames and the rest goes into OpenDML 'AVIX' RIFFs.
HRESULT CaptureFullHd(AviWriter& writer, int frames)
{
    int video = -1;
    int audio = -1;
    HRESULT hr = writer.AddVideoStream(RawVideo(1920, 1080, 24), video);
    if (SUCCEEDED(hr))
        hr = writer.AddAudioStream(MakePcmFormat(48000, 16, 2), audio);
    if (SUCCEEDED(hr))
        hr = writer.Begin();
    auto frame = MakeDibFrame(1920, 1080, 24);
    for (int i = 0; i < frames && SUCCEEDED(hr); ++i) {
        frame[static_cast<std::size_t>(i)] ^= 0x55;  // frames differ, so a repeated frame would show
        hr = writer.WriteVideoFrame(video, frame, i * 333333, true);
        if (SUCCEEDED(hr))
            hr = writer.WriteAudio(audio, MakeTone(48000, 2, i * 1600, 1600, 440), i * 333333);
    }
    return hr;
}

// One test, as each file is 1.2 GB: a capture killed past 1 GiB still reads, and a
// finished one plays to the end.
TEST(AviOpenDml, RawFullHdCapturePastOneGib)
{
    ScratchFile file("opendml.avi");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        if (FAILED(CaptureFullHd(writer, kFrames)))
            ::_exit(2);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_GT(FileSize(file.Path()), 1ull << 30);
    EXPECT_GE(CountFrames(file.Path(), "v:0"), kFrames * 99 / 100) << "killed capture";
    ASSERT_EQ(::unlink(file.Path().c_str()), 0);

    {
        PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
        AviWriter writer(sink);
        ASSERT_EQ(CaptureFullHd(writer, kFrames), S_OK);
        ASSERT_EQ(writer.Finish(), S_OK);
        ASSERT_EQ(sink.Close(), S_OK);
    }
    EXPECT_GT(FileSize(file.Path()), 1ull << 30);
    EXPECT_NE(RunCommand("grep -c AVIX " + Quote(file.Path())).output.rfind("0", 0), 0u)
        << "no OpenDML continuation RIFF";
    EXPECT_NE(RunCommand("grep -c indx " + Quote(file.Path())).output.rfind("0", 0), 0u) << "no OpenDML index";
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(CountFrames(file.Path(), "v:0"), kFrames);
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "nb_frames"), std::to_string(kFrames));
    EXPECT_NEAR(StreamEnd(file.Path(), "a:0"), kFrames / 30.0, 0.05);
}

}  // namespace
}  // namespace dshow::test
