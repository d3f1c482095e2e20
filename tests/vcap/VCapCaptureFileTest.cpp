// The capture file through the control: which file a capture ends up in, what a build, a
// preallocation or a failed copy may do to a file that holds a capture, and the boxes that
// say when a capture cannot be written or saved. Every capture is read back by ffprobe and
// ffmpeg.
#include "vcap/CaptureControlFixture.h"

#include "dshow/avi/MediaProbe.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vcaptest {
namespace {

using dshow::test::CountFrames;
using dshow::test::DecodeErrors;
using dshow::test::FileSize;
using dshow::test::ScratchFile;

constexpr char kNotSaved[] = "Error 80070057: Can't save capture file! The capture is kept in the temporary file.";
constexpr char kMissingFolder[] = "/nonexistent-folder/capture.avi";
constexpr std::uint64_t kMegabyte = 1048576;

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CaptureFiles : public CaptureControlTest {
protected:
    struct Options {
        bool temporaryFile = false;
        bool preallocate = false;
        std::uint32_t megabytes = 32;
    };

    // The test camera previewing, capture to `capture` (through `temporary` when asked),
    // preallocating when asked.
    void Preview(Options options)
    {
        cap = NewControl();
        cap->WantAudio = false;
        cap->CaptureFileName = capture.Path();
        cap->TempCaptureFileName = temporary.Path();
        cap->UseTempFile = options.temporaryFile;
        cap->DoPreallocFile = options.preallocate;
        cap->PreallocFileSize = options.megabytes;
        cap->OnStartCapture = [this](TObject*) { ++started; };
        cap->OnStopCapture = [this](TObject*) { ++saved; };
        cap->OnAborted = [this](TObject*) { ++aborted; };
        ASSERT_TRUE(cap->Init());
        cap->ChooseDevices(kCamera, "", false);
        ASSERT_TRUE(cap->Previewing);
    }

    // Captures a dozen frames or more; the result is StopCapture's.
    bool Capture()
    {
        EXPECT_TRUE(cap->StartCapture(false));
        EXPECT_TRUE(Pump([&] { return cap->FramesCaptured >= 12; }));
        return cap->StopCapture();
    }

    // The file plays without a decoding error and holds this many video frames.
    static void ExpectPlays(const std::string& path, long frames)
    {
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(DecodeErrors(path), "") << path;
        EXPECT_EQ(CountFrames(path, "v:0"), frames) << path;
    }

    ScratchFile capture{"vcap-file-capture.avi"};
    ScratchFile temporary{"vcap-file-temporary.avi"};
    int started = 0;
    int saved = 0;
    int aborted = 0;
};

TEST_F(CaptureFiles, TheCopyComesFromTheFileTheGraphWrote)
{
    ScratchFile unrelated("vcap-file-unrelated.avi");
    std::ofstream(unrelated.Path()) << "someone else's file";
    Preview({.temporaryFile = true});
    // The writer keeps the name it has while the graph runs; the new one counts from the
    // next build.
    cap->TempCaptureFileName = unrelated.Path();
    ASSERT_TRUE(Capture());
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(Contents(unrelated.Path()), "someone else's file");
    EXPECT_FALSE(std::filesystem::exists(temporary.Path())) << "copied, then deleted";
    EXPECT_GT(CountFrames(capture.Path(), "v:0"), 0);
    EXPECT_EQ(DecodeErrors(capture.Path()), "");
}

TEST_F(CaptureFiles, ATemporaryFileTurnedOffAfterTheBuildIsStillCopied)
{
    Preview({.temporaryFile = true});
    cap->UseTempFile = false; // the graph built already writes the temporary file
    ASSERT_TRUE(Capture());
    delete cap;
    EXPECT_FALSE(std::filesystem::exists(temporary.Path()));
    EXPECT_GT(CountFrames(capture.Path(), "v:0"), 0);
    EXPECT_EQ(DecodeErrors(capture.Path()), "");
}

TEST_F(CaptureFiles, APreallocatedFileIsWrittenInPlaceAndItsCopyTrimmed)
{
    Preview({.preallocate = true});
    EXPECT_EQ(FileSize(capture.Path()), 32 * kMegabyte);
    ASSERT_TRUE(Capture());
    EXPECT_EQ(FileSize(capture.Path()), 32 * kMegabyte) << "the reserved space is kept";
    EXPECT_GT(CountFrames(capture.Path(), "v:0"), 0);
    EXPECT_EQ(DecodeErrors(capture.Path()), "");
    delete cap;

    Preview({.temporaryFile = true, .preallocate = true});
    EXPECT_EQ(FileSize(temporary.Path()), 32 * kMegabyte);
    ASSERT_TRUE(Capture());
    EXPECT_FALSE(std::filesystem::exists(temporary.Path()));
    EXPECT_LT(FileSize(capture.Path()), 32 * kMegabyte) << "the copy leaves the unused space out";
    EXPECT_GT(CountFrames(capture.Path(), "v:0"), 0);
    EXPECT_EQ(DecodeErrors(capture.Path()), "");
}

TEST_F(CaptureFiles, ABuildKeepsAFinishedCapture)
{
    // The capture that is to survive: in the capture file, or in the temporary file when its
    // copy failed. A preallocation of 2 MB is smaller than the capture.
    const struct {
        const char* what;
        Options options;
        bool copyFails;
    } cases[] = {{"preallocated capture file", {.preallocate = true, .megabytes = 2}, false},
                 {"temporary file not copied", {.temporaryFile = true}, true},
                 {"preallocated temporary file not copied", {.temporaryFile = true, .preallocate = true, .megabytes = 2},
                  true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.Clear();
        Preview(c.options);
        if (c.copyFails) {
            cap->CaptureFileName = kMissingFolder;
            ExpectErrorBoxes(1);
        }
        EXPECT_EQ(Capture(), !c.copyFails);
        const std::string& kept = c.copyFails ? temporary.Path() : capture.Path();
        const long frames = CountFrames(kept, "v:0");
        ASSERT_GT(frames, 0);

        // Another mode, then the preview again: the graph is torn down and built anew.
        const int current = cap->GetVCapModeIdx();
        ASSERT_GE(current, 0);
        ASSERT_TRUE(cap->SetVCapMode(current == 0 ? 1 : 0));
        ASSERT_TRUE(cap->StartPreview());
        cap->ChooseDevices(kCamera, "", true);
        ASSERT_TRUE(cap->Previewing);
        ExpectPlays(kept, frames);
        delete cap;
        ExpectPlays(kept, frames);
        std::filesystem::remove(capture.Path());
        std::filesystem::remove(temporary.Path());
    }
}

TEST_F(CaptureFiles, AFailedCopyIsToldAndItsFileOutlivesTheControl)
{
    Preview({.temporaryFile = true});
    cap->CaptureFileName = kMissingFolder;
    ExpectErrorBoxes(1);
    EXPECT_FALSE(Capture());
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{kNotSaved});
    EXPECT_EQ(started, 1);
    EXPECT_EQ(saved, 0) << "not reported as saved";
    EXPECT_FALSE(cap->Capturing);
    EXPECT_TRUE(cap->Previewing);
    const long frames = CountFrames(temporary.Path(), "v:0");
    ASSERT_GT(frames, 0);
    delete cap;

    // A control made afterwards with the same set-up, as the next run of the program would
    // make it, builds, tears down and goes again.
    Preview({.temporaryFile = true, .preallocate = true});
    cap->TearDownGraph();
    delete cap;
    ExpectPlays(temporary.Path(), frames);
}

TEST_F(CaptureFiles, AFileThatCannotBeWrittenIsRefusedBeforeTheCaptureStarts)
{
    const struct {
        const char* what;
        std::string path;
    } cases[] = {{"missing folder", kMissingFolder}, {"read-only place", "/proc/vcap-capture.avi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.Clear();
        Preview({});
        cap->CaptureFileName = c.path;
        cap->ChooseDevices(kCamera, "", true);
        ASSERT_TRUE(cap->Previewing);
        ExpectErrorBoxes(1);
        EXPECT_FALSE(cap->StartCapture(false));
        EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Can't set capture file!"});
        EXPECT_FALSE(cap->Capturing);
        EXPECT_TRUE(cap->Previewing) << "the preview goes on";
        EXPECT_TRUE(HoldsWhileRunning([&] { return started + saved + aborted == 0; }, 300));
        EXPECT_FALSE(std::filesystem::exists(c.path));
        delete cap;
    }
}

} // namespace
} // namespace vcaptest
