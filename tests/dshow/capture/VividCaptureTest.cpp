// A capture from the kernel's own devices inside the test VM: vivid's webcam, previewed
// through a Smart Tee, and snd-aloop's sound card into one AVI file, as the capture control
// builds it. Every frame the camera delivered is in the file, the tone played into the
// sound card is in it too and ends with the pictures, and independent readers find the
// file clean. CAPTURE_SECONDS sets the length
// (10 s unless given). Skips where there is no vivid device.
#include "dshow/alsa/Loopback.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/avi/ToneAnalysis.h"
#include "dshow/capture/CaptureRig.h"
#include "dshow/devices/AlsaSampleSource.h"
#include "dshow/devices/AudioCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace capturetest;
using namespace devicetest;
using namespace std::chrono_literals;
using dshow::test::ScratchFile;

namespace {

constexpr REFERENCE_TIME k25Fps = 400000;
// The file's streams end together, within one frame interval: a stream that stopped
// short of the other (the last picture's duration, sound read in blocks, pictures lost at
// the end) is carried to the common end.
constexpr double kEndsApart = 0.04;
using dshow::test::kLoopbackCaptureEnd;
using dshow::test::kLoopbackPlaybackEnd;

int CaptureSeconds()
{
    const char* given = std::getenv("CAPTURE_SECONDS");
    const int seconds = given ? std::atoi(given) : 0;
    return seconds > 0 ? seconds : 10;
}

TEST(CaptureOnVivid, CameraThroughASmartTeeAndTheSoundCardIntoOneFile)
{
    std::optional<Vivid> vivid = FindVivid();
    if (!vivid)
        GTEST_SKIP() << "no vivid device; run this binary inside the test VM";
    ScopedEnvironment noVirtual("VIRTUAL_CAPTURE_DEVICES", "");
    const int seconds = CaptureSeconds();

    // A tone played into the loopback card for longer than the capture.
    ScratchFile tone("tone.wav");
    ASSERT_EQ(dshow::test::RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 "
                                      "-t " + std::to_string(seconds + 15) + " -c:a pcm_s16le " + tone.Path())
                  .exitCode,
              0);
    dshow::test::BackgroundCommand player("aplay -q -D " + std::string(kLoopbackPlaybackEnd) + " " + tone.Path());
    ASSERT_TRUE(dshow::test::WaitUntilPlaying());

    CaptureRig rig;
    ASSERT_TRUE(vivid->filter);
    rig.camera = vivid->filter;
    ComPtr<IAMStreamConfig> video = PinInterface<IAMStreamConfig>(rig.camera.Get(), u"Capture");
    // Small pictures: the VM's file system lives in its 1 GiB of memory.
    std::optional<dshow::MediaType> yuyv = FindStreamCaps(video.Get(), MEDIASUBTYPE_YUY2, 320, 180, k25Fps);
    ASSERT_TRUE(yuyv);
    ASSERT_EQ(video->SetFormat(&yuyv->Get()), S_OK);

    rig.microphone = nullptr;
    ASSERT_EQ(dshow::CreateAlsaCaptureFilter(kLoopbackCaptureEnd, IID_IBaseFilter, rig.microphone.PutVoid()), S_OK);
    ComPtr<IAMStreamConfig> audio;
    ASSERT_EQ(rig.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, rig.microphone.Get(),
                                         IID_IAMStreamConfig, audio.PutVoid()),
              S_OK);
    dshow::MediaType pcm = dshow::PcmMediaType(dshow::PcmMode{48000, 16, 2});
    ASSERT_EQ(audio->SetFormat(&pcm.Get()), S_OK);

    ScratchFile file("vivid-capture.avi");
    rig.Build(file.Path());
    const RunWindow run = rig.CaptureFor(std::chrono::seconds(seconds));
    const FrameCounts counts = rig.VideoCounts();

    // Empty slots (lost pictures) count in the stream's length, not among its packets.
    const double videoEnd = std::stod(dshow::test::ProbeStream(file.Path(), "v:0", "duration"));
    const double audioEnd = dshow::test::StreamEnd(file.Path(), "a:0");
    const long frames = dshow::test::CountFrames(file.Path(), "v:0");
    std::cout << seconds << " s of 320x180 YUY2 at 25 fps and 48 kHz stereo: " << counts.delivered
              << " frames delivered, " << counts.dropped << " dropped, " << frames << " in the file; video ends at "
              << videoEnd << " s, audio at " << audioEnd << " s ("
              << std::chrono::duration<double>(run.stopping - run.started).count() << " s run)\n";
    EXPECT_EQ(dshow::test::ProbeStream(file.Path(), "v:0", "codec_name"), "rawvideo");
    EXPECT_EQ(dshow::test::ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(dshow::test::DecodeErrors(file.Path()), "");
    EXPECT_GT(counts.delivered, 0);
    EXPECT_EQ(frames, counts.delivered);
    EXPECT_LE(std::abs(videoEnd - audioEnd), kEndsApart)
        << "video ends at " << videoEnd << " s, audio at " << audioEnd << " s";
    EXPECT_GT(dshow::test::BestWindowShare(dshow::test::DecodeMono(file.Path(), 48000), 48000, 440), 0.9)
        << "the tone played into the sound card";
}

} // namespace
