// Preview and capture on the real graph: the preview's start and stop, captures to AVI
// files read back by ffprobe and ffmpeg, the confirmation, the temporary file and its
// copy, the time limit, and the graph's abort and device-lost events.
#include "vcap/CaptureControlFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "dshow/devices/virtual/VirtualDevicePlug.h"

#include <filesystem>

namespace vcaptest {
namespace {

using dshow::test::CountFrames;
using dshow::test::DecodeErrors;
using dshow::test::ProbeStream;
using dshow::test::ScratchFile;
using dshow::test::StreamEnd;


// The counters are members written by handlers that capture this, so they stay valid for as long
// as the control can fire events during a test. The scratch file is likewise shared by the helpers
// and the test bodies.
class CaptureControlCapture : public CaptureControlTest {
protected:
    // The test camera and the virtual microphone previewing, capture to `file`.
    void PreviewWithCapture(bool audio = true)
    {
        cap = NewControl();
        cap->WantAudio = audio;
        cap->CaptureFileName = file.Path();
        cap->OnStartCapture = [this](TObject*) { ++startedCaptures; };
        cap->OnStopCapture = [this](TObject*) { ++stoppedCaptures; };
        // A failed ASSERT here returns only from this helper. The calling test runs on, with the
        // fatal failure recorded, so later checks in that test may fail as a consequence.
        ASSERT_TRUE(cap->Init());
        // An empty microphone name goes with WantAudio being false, so the graph is asked for no
        // sound. Choosing the devices also starts the preview, as the next line requires.
        cap->ChooseDevices(kCamera, audio ? kMicrophone : "", false);
        ASSERT_TRUE(cap->Previewing);
    }

    // Captures until the control has counted this many frames captured, then stops.
    void CaptureFrames(LONG count)
    {
        ASSERT_TRUE(cap->StartCapture(false));
        // EXPECT rather than ASSERT, so that StopCapture still runs when too few frames arrive in
        // time and the control is not left capturing.
        EXPECT_TRUE(Pump([&] { return cap->FramesCaptured >= count; }));
        ASSERT_TRUE(cap->StopCapture());
    }

    // Checks what ffprobe and ffmpeg make of the finished file, so it must run after StopCapture.
    // The picture size is that of the virtual test camera, 640x480, and a capture from another
    // camera needs its own checks.
    void ExpectPlayableCapture(const std::string& path, bool audio)
    {
        EXPECT_EQ(DecodeErrors(path), "");
        EXPECT_EQ(ProbeStream(path, "v:0", "width"), "640");
        EXPECT_EQ(ProbeStream(path, "v:0", "height"), "480");
        EXPECT_GT(CountFrames(path, "v:0"), 0);
        if (audio) {
            // Uncompressed 16-bit sound is expected because no audio compressor is chosen in these
            // tests.
            EXPECT_EQ(ProbeStream(path, "a:0", "codec_name"), "pcm_s16le");
            EXPECT_GT(StreamEnd(path, "a:0"), 0.0);
        }
    }

    ScratchFile file{"vcap-capture.avi"};
    int startedCaptures = 0;
    int stoppedCaptures = 0;
};

TEST_F(CaptureControlCapture, StartingThePreviewTwiceStartsItOnce)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    int starts = 0, stops = 0;
    cap->OnStartPreview = [&](TObject*) { ++starts; };
    // Both handlers refer to locals of this test, so these must outlive every event the control
    // fires while the test runs.
    cap->OnStopPreview = [&](TObject*) {
        EXPECT_TRUE(cap->Previewing) << "still previewing while the event runs";
        ++stops;
    };
    ASSERT_TRUE(cap->Init());
    EXPECT_FALSE(cap->StopPreview()); // nothing runs
    cap->ChooseDevices(kCamera, "", false);
    // ChooseDevices has already started the preview, so this call finds it running. It answers
    // true but fires no second event, which leaves starts at 1.
    EXPECT_TRUE(cap->StartPreview());
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(cap->StopPreview());
    // The second stop has nothing to stop and answers false, so stops remains 1.
    EXPECT_FALSE(cap->StopPreview());
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(cap->Previewing);
}

TEST_F(CaptureControlCapture, CaptureWritesVideoAndAudioThatPlay)
{
    PreviewWithCapture();
    int progress = 0;
    cap->OnCaptureProgress = [&](TObject*) { ++progress; };
    ASSERT_TRUE(cap->StartCapture(false));
    EXPECT_TRUE(cap->Capturing);
    EXPECT_FALSE(cap->Previewing);
    // A repeated start answers true without starting anything. The check on startedCaptures
    // further down proves that the event fired once.
    EXPECT_TRUE(cap->StartCapture(false)); // already capturing
    // Three progress ticks make sure the timer has really updated the figures before it is
    // switched off below.
    EXPECT_TRUE(Pump([&] { return cap->FramesCaptured >= 30 && progress >= 3; }));
    // The figures read after the stop are the whole capture's, however long ago the last
    // progress tick was: here none comes while the camera makes ten frames more.
    cap->ProgressTimer->Enabled = false;
    const std::uint32_t atLastTick = devicetest::FramesAccountedFor(cap->VCapFilter.Get());
    // The camera's own count is used here because the control's figures are not refreshed while
    // the timer is off. If the last tick saw 35 frames, the stop comes no earlier than frame 45,
    // and a stop that kept stale figures would miss the file's count by about ten.
    ASSERT_TRUE(Pump([&] { return devicetest::FramesAccountedFor(cap->VCapFilter.Get()) >= atLastTick + 10; }));
    ASSERT_TRUE(cap->StopCapture());
    EXPECT_FALSE(cap->StopCapture());
    EXPECT_EQ(startedCaptures, 1);
    EXPECT_EQ(stoppedCaptures, 1);
    EXPECT_TRUE(cap->Previewing) << "the preview comes back after the capture";

    ExpectPlayableCapture(file.Path(), true);
    // The figures after the stop are those of the file: the frames captured are the ones in
    // it (give or take the one on its way as the capture started).
    EXPECT_NEAR(CountFrames(file.Path(), "v:0"), cap->FramesCaptured, 1);
    EXPECT_GE(cap->FramesDropped, 0);
    // Sound and picture must end within half a second of each other, whichever of the two is
    // longer.
    EXPECT_LT(std::abs(StreamEnd(file.Path(), "v:0") - StreamEnd(file.Path(), "a:0")), 0.5);
}

TEST_F(CaptureControlCapture, CaptureNeedsWantCapture)
{
    PreviewWithCapture(false);
    // The flag is cleared after the graph was built for capture, so the refusal shows that
    // StartCapture reads it at the time of the call.
    cap->WantCapture = false;
    EXPECT_FALSE(cap->StartCapture(false));
    EXPECT_FALSE(cap->Capturing);
}

TEST_F(CaptureControlCapture, TheConfirmationDecides)
{
    PreviewWithCapture(false);
    // The answer is queued before the call because StartCapture returns only once the question has
    // been answered.
    dialogs.ExpectResult(IDCANCEL);
    EXPECT_FALSE(cap->StartCapture(true));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const winapi::DialogRequest question = dialogs.Requests().front();
    EXPECT_EQ(question.text, "Starting capture!");
    EXPECT_EQ(question.caption, "Confirm");
    // The mask leaves only the icon bits of the style, so other style flags cannot disturb the
    // comparison.
    EXPECT_EQ(question.style & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_EQ(question.buttons, (std::vector<int>{IDYES, IDCANCEL}));
    EXPECT_FALSE(cap->Capturing);
    EXPECT_EQ(cap->FramesCaptured, 0);
    EXPECT_EQ(cap->FramesDropped, 0);
    EXPECT_TRUE(cap->Previewing);
    // A cancelled question must leave no trace: no timer running, no figures counted and no start
    // event. The same fields are checked again below after a Yes.
    EXPECT_FALSE(cap->ProgressTimer->Enabled);
    EXPECT_EQ(startedCaptures, 0);

    dialogs.ExpectResult(IDYES);
    EXPECT_TRUE(cap->StartCapture(true));
    EXPECT_TRUE(cap->Capturing);
    EXPECT_TRUE(cap->ProgressTimer->Enabled);
    EXPECT_EQ(startedCaptures, 1);
}

TEST_F(CaptureControlCapture, ATemporaryFileIsCopiedToTheCaptureFile)
{
    ScratchFile temporary("vcap-temporary.avi");
    PreviewWithCapture(false);
    cap->UseTempFile = true;
    cap->TempCaptureFileName = temporary.Path();
    // The preview was built before the temporary file was asked for. Choosing the same camera
    // again with true as the last argument builds a graph that writes to it.
    cap->ChooseDevices(kCamera, "", true);
    CaptureFrames(30);
    EXPECT_FALSE(std::filesystem::exists(temporary.Path()));
    ExpectPlayableCapture(file.Path(), false);
}

TEST_F(CaptureControlCapture, ATimeLimitOfZeroStopsAtTheFirstTick)
{
    PreviewWithCapture(false);
    cap->UseTimeLimit = true;
    cap->TimeLimit = 0;
    ASSERT_TRUE(cap->StartCapture(false));
    // Nothing here calls StopCapture, so the capture can end only through the control's own time
    // limit.
    EXPECT_TRUE(Pump([&] { return !cap->Capturing; }));
    EXPECT_EQ(stoppedCaptures, 1);
    EXPECT_TRUE(cap->Previewing);
}

TEST_F(CaptureControlCapture, ANegativeTimeLimitNeverStops)
{
    PreviewWithCapture(false);
    cap->UseTimeLimit = true;
    cap->TimeLimit = -1;
    int progress = 0;
    cap->OnCaptureProgress = [&](TObject*) { ++progress; };
    ASSERT_TRUE(cap->StartCapture(false));
    EXPECT_TRUE(Pump([&] { return progress >= 5; }));
    EXPECT_TRUE(cap->Capturing);
    // Five ticks have passed by now, so this asks for an average advance of at least 80 a tick. It
    // shows that time is still counted although the limit is ignored.
    EXPECT_GE(cap->CapTime, 400u);
}

TEST_F(CaptureControlCapture, AFullDiskAbortsTheCapture)
{
    PreviewWithCapture(false);
    // On Linux this device can be opened for writing, but each write fails as if the disk were
    // full. StartCapture therefore succeeds and the failure comes only while the capture is
    // running.
    cap->CaptureFileName = "/dev/full";
    cap->ChooseDevices(kCamera, "", true);
    int aborted = 0;
    cap->OnAborted = [&](TObject*) {
        EXPECT_FALSE(cap->Capturing) << "the capture stops before the event";
        ++aborted;
    };
    ASSERT_TRUE(cap->StartCapture(false));
    EXPECT_TRUE(Pump([&] { return aborted > 0; }));
    EXPECT_FALSE(cap->Capturing);
    // An aborted capture fires OnStopCapture once as well as OnAborted.
    EXPECT_EQ(stoppedCaptures, 1);
    EXPECT_TRUE(Pump([&] { return bool(cap->Previewing); })) << "the preview runs again";
}

TEST_F(CaptureControlCapture, AnAbortWhilePreviewingStopsThePreviewAndStartsItAgain)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    int aborted = 0, starts = 0, stops = 0, frames = 0;
    cap->OnAborted = [&](TObject*) {
        EXPECT_FALSE(cap->Previewing) << "the preview stops before the event";
        ++aborted;
    };
    cap->OnStartPreview = [&](TObject*) { ++starts; };
    cap->OnStopPreview = [&](TObject*) { ++stops; };
    cap->OnFrameRendered = [&](TObject*) { ++frames; };
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(Pump([&] { return frames > 0; }));

    // What a filter does when streaming fails.
    ComPtr<IMediaEventSink> events = cap->Graph.As<IMediaEventSink>();
    ASSERT_TRUE(events);
    // The event is put into the graph from outside, with E_FAIL as the reason. The control reacts
    // to it while Pump runs, so the effects are checked only after that.
    ASSERT_EQ(events->Notify(EC_ERRORABORT, E_FAIL, 0), S_OK);
    ASSERT_TRUE(Pump([&] { return aborted == 1; }));
    EXPECT_EQ(stops, 1);
    // The first start came from ChooseDevices, the second from the recovery after the abort.
    EXPECT_EQ(starts, 2) << "started again";
    EXPECT_TRUE(cap->Previewing);
    const int before = frames;
    // At least six further frames are needed, so a single frame left over from before the restart
    // cannot pass for a running preview.
    EXPECT_TRUE(Pump([&] { return frames > before + 5; })) << "frames pass again";
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(CaptureControlCapture, AnUnpluggedCameraIsLostAndComesBack)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    int lost = 0, frames = 0;
    cap->OnDeviceLost = [&](TObject*) {
        EXPECT_TRUE(cap->Previewing) << "fires before the preview stops";
        ++lost;
    };
    cap->OnFrameRendered = [&](TObject*) { ++frames; };
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(Pump([&] { return frames > 0; }));
    // The plug belongs to the capture filter in the running graph. Through it the test pulls and
    // returns the very camera the control is using.
    ComPtr<IVirtualDevicePlug> plug = cap->VCapFilter.As<IVirtualDevicePlug>();
    ASSERT_TRUE(plug);

    ASSERT_EQ(plug->Unplug(), S_OK);
    EXPECT_TRUE(Pump([&] { return lost == 1; }));
    EXPECT_TRUE(cap->Previewing) << "restarted at once";
    ASSERT_EQ(plug->Replug(), S_OK);
    // The event fires for the camera's return as well as for its loss, hence a count of two after
    // one unplugging.
    EXPECT_TRUE(Pump([&] { return lost == 2; }));
    EXPECT_TRUE(cap->Previewing);
    const int before = frames;
    EXPECT_TRUE(Pump([&] { return frames > before + 5; })) << "frames pass again";
}

TEST_F(CaptureControlCapture, ADvCameraPreviewsAndCapturesWithItsAudio)
{
    cap = NewControl();
    cap->CaptureFileName = file.Path();
    int frames = 0;
    cap->OnFrameRendered = [&](TObject*) { ++frames; };
    ASSERT_TRUE(cap->Init());
    // No microphone is named although WantAudio is left as it was. The sound comes out of the DV
    // stream through the splitter, which is why no audio capture filter exists.
    cap->ChooseDevices("Virtual DV Camera", "", false);
    ASSERT_TRUE(cap->Previewing);
    EXPECT_TRUE(cap->DVDecoder && cap->DVSplitter);
    EXPECT_FALSE(cap->ACapFilter);
    EXPECT_TRUE(Pump([&] { return frames > 5; }));
    CaptureFrames(30);
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "width"), "720");
    EXPECT_GT(CountFrames(file.Path(), "v:0"), 0);
    EXPECT_GT(StreamEnd(file.Path(), "a:0"), 0.0);
    EXPECT_TRUE(dialogs.Requests().empty());
}

} // namespace
} // namespace vcaptest
