// Captures through the viewer as a user would make them, with and without a temporary file
// and a preallocation, followed by everything that builds the capture graph again: a new
// choice of device, another video mode, the settings window's "ok", a new main window with
// a new capture control. After every step, every capture made so far is still on disk with
// all its frames and plays in ffprobe and ffmpeg. Only the windows and the control's public
// operations are used.
#include "app/ViewerFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "vcap/GraphConfig.h"

#include <gtest/gtest.h>

#include <map>

namespace viewertest {
namespace {

using dshow::test::CountFrames;
using dshow::test::DecodeErrors;
using dshow::test::ScratchFile;

class CaptureScenario : public Viewer {
protected:
    void SetUp() override
    {
        Viewer::SetUp();
        StartViewer();
        Form2->Show();
    }

    // The settings window set to capture into `file`, "ok" pressed; the preview runs again.
    void PressOk(const std::string& file, bool temporaryFile, bool preallocate)
    {
        Form2->cbWantCapture->Checked = true;
        Form2->cbWantAudio->Checked = false;
        Form2->feCaptureFile->Text = file;
        Form2->feTempFile->Text = temporary.Path();
        Form2->cbUseTempFile->Checked = temporaryFile;
        Form2->cbDoPreallocCaptureFile->Checked = preallocate;
        Form2->sePreallocSize->Value = 2; // smaller than a capture
        Form2->Button1->Click();
        ExpectFramesPass();
    }

    void ExpectFramesPass()
    {
        const int before = CaptionCount();
        EXPECT_TRUE(Pump([&] { return CaptionCount() > before + 3; })) << "the preview runs";
    }

    void Capture(const std::string& file)
    {
        TVideoCapture* cap = Form1->cap;
        ASSERT_TRUE(cap->StartCapture(false));
        const int before = CaptionCount();
        ASSERT_TRUE(Pump([&] { return CaptionCount() > before + 10; }));
        ASSERT_TRUE(cap->StopCapture());
        frames[file] = CountFrames(file, "v:0");
        ASSERT_GT(frames[file], 0) << file;
        ExpectEveryCapturePlays("captured into " + file);
    }

    void ExpectEveryCapturePlays(const std::string& step)
    {
        for (const auto& [file, count] : frames) {
            EXPECT_EQ(CountFrames(file, "v:0"), count) << step << ": " << file;
            EXPECT_EQ(DecodeErrors(file), "") << step << ": " << file;
        }
    }

    ScratchFile temporary{"scenario-temporary.avi"};
    ScratchFile plain{"scenario-plain.avi"};
    ScratchFile preallocated{"scenario-preallocated.avi"};
    ScratchFile copied{"scenario-copied.avi"};
    ScratchFile copiedFromPreallocated{"scenario-copied-preallocated.avi"};
    std::map<std::string, long> frames; // every capture so far, with its frames
};

TEST_F(CaptureScenario, EveryCaptureSurvivesEveryRebuild)
{
    PressOk(plain.Path(), false, false);
    Capture(plain.Path());
    PressOk(preallocated.Path(), false, true);
    Capture(preallocated.Path());
    PressOk(copied.Path(), true, false);
    Capture(copied.Path());
    PressOk(copiedFromPreallocated.Path(), true, true);
    Capture(copiedFromPreallocated.Path());

    // Each of the following builds the graph again; the last settings preallocate the file
    // of an earlier capture.
    PressOk(preallocated.Path(), false, true);
    ExpectEveryCapturePlays("settings pointed at a capture");

    Form1->cap->ChooseDevices("Virtual Test Camera", "", true);
    ExpectFramesPass();
    ExpectEveryCapturePlays("devices chosen again");

    const int mode = Form1->cap->GetVCapModeIdx();
    ASSERT_GE(mode, 0);
    Form1->cap->SetVCapMode(mode == 0 ? 1 : 0);
    ASSERT_TRUE(Form1->cap->StartPreview());
    ExpectEveryCapturePlays("another video mode");

    PressOk(copiedFromPreallocated.Path(), true, true);
    ExpectEveryCapturePlays("settings with a temporary file");

    // A new main window with a new control, as the next run of the program starts.
    delete Form1;
    delete GraphConfig;
    GraphConfig = nullptr;
    ExpectEveryCapturePlays("control destroyed");
    app->CreateForm(Form1);
    Form1->Show();
    PressOk(preallocated.Path(), false, true);
    ExpectEveryCapturePlays("control made again");

    EXPECT_TRUE(dialogs.Requests().empty());
}

} // namespace
} // namespace viewertest
