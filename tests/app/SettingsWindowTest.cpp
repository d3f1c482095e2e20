// The settings window end to end: filled from the catalogues and the configuration the
// main window made, and "ok" rebuilding the main window's capture control from what the
// controls hold.
#include "app/ViewerFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "support/FormSnapshot.h"
#include "vcap/DeviceCatalogue.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

#include <filesystem>

namespace viewertest {
namespace {

// Copies the entries out in order, so lists compare by value: a wrong order or a missing duplicate
// fails as surely as a wrong name.
std::vector<std::string> Names(TStrings* items)
{
    std::vector<std::string> names;
    for (int i = 0; i < items->Count; ++i)
        names.push_back(items->Strings[i]);
    return names;
}

// Starts the viewer with both forms for each test and counts the capture control's change events.
// The handlers can be set only after StartViewer, which creates Form1, so events fired during
// startup are not counted. They capture this, and Viewer::TearDown clears them while the fixture
// still exists.
class SettingsWindow : public Viewer {
protected:
    void SetUp() override
    {
        Viewer::SetUp();
        StartViewer();
        Form1->cap->OnChangeDevice = [this](TObject*) { ++deviceChanges; };
        Form1->cap->OnChangeCompressor = [this](TObject*) { ++compressorChanges; };
        Form2->Show();
    }

    // Click runs the button's handler before it returns, so a test can check GraphConfig and the
    // counters on the next line.
    void PressOk() { Form2->Button1->Click(); }

    int deviceChanges = 0;
    int compressorChanges = 0;
};

TEST_F(SettingsWindow, ListsTheCataloguesAndShowsTheConfiguration)
{
    // Takes ownership of the list a catalogue function returns: the strings are copied out before
    // the unique_ptr deletes it.
    auto names = [](TStringList* list) {
        std::unique_ptr<TStringList> owned(list);
        return Names(owned.get());
    };
    EXPECT_EQ(Names(Form2->cbVSources->Items), names(GetVideoDevicesList(false)));
    EXPECT_EQ(Names(Form2->cbASources->Items), names(GetAudioDevicesList(false)));
    EXPECT_EQ(Names(Form2->cbVComps->Items), names(GetVideoCompressorsList(false)));
    EXPECT_EQ(Names(Form2->cbAComps->Items), names(GetAudioCompressorsList(false)));
    // Two empty lists would also compare equal, so this makes sure the compressor and audio source
    // comparisons had entries to compare.
    EXPECT_FALSE(Form2->cbVComps->Items->Count == 0 || Form2->cbASources->Items->Count == 0);

    EXPECT_EQ(Names(Form2->Memo1->Lines),
              (std::vector<std::string>{"Memo1", "Virtual Test Camera", "Virtual Test Camera"}));
    // As the main window configured the preview.
    EXPECT_TRUE(Form2->cbWantPreview->Checked);
    EXPECT_FALSE(Form2->cbWantCapture->Checked);
    EXPECT_TRUE(Form2->cbWantBitmaps->Checked);
    EXPECT_FALSE(Form2->cbWantDVAudio->Checked);
    EXPECT_FALSE(Form2->cbDoPreallocCaptureFile->Checked);
    EXPECT_FALSE(Form2->cbUseTempFile->Checked);
    EXPECT_FALSE(Form2->cbWantAudio->Checked);
    EXPECT_TRUE(Form2->cbVComp->Checked && Form2->cbAComp->Checked);
    EXPECT_EQ(std::string(Form2->feCaptureFile->Text), "capture.avi");
    EXPECT_EQ(std::string(Form2->feTempFile->Text), "captemp.avi");
    EXPECT_EQ(Form2->sePreallocSize->Value, 1);
    EXPECT_EQ(std::string(Form2->cbVSources->Text), "Virtual Test Camera");
    // No entry is selected, yet the box holds a single space as its text. It is that text "ok"
    // stores as ACapSource in the next test.
    EXPECT_EQ(Form2->cbASources->ItemIndex, -1);
    EXPECT_EQ(std::string(Form2->cbASources->Text), " ");
    EXPECT_EQ(std::string(Form2->cbVComps->Text), "VComps");
    // Their lists are empty, so the indexes the configuration gives select nothing.
    EXPECT_EQ(Form2->cbDVResolution->ItemIndex, -1);
    EXPECT_EQ(Form2->cbPixelFormat->ItemIndex, -1);
    EXPECT_FALSE(Form2->cbVComps->Enabled || Form2->cbAComps->Enabled);
}

TEST_F(SettingsWindow, OkRebuildsTheGraphFromTheControls)
{
    // Waits for a first counted frame, so that "ok" rebuilds a preview already known to be
    // running.
    ASSERT_TRUE(Pump([] { return CaptionCount() > 0; }));
    PressOk();
    EXPECT_EQ(deviceChanges, 1);
    EXPECT_EQ(compressorChanges, 1);
    EXPECT_EQ(GraphConfig->VComp, "VComps");
    EXPECT_EQ(GraphConfig->AComp, "AComps");
    EXPECT_EQ(GraphConfig->VCapSource, "Virtual Test Camera");
    EXPECT_EQ(GraphConfig->ACapSource, " ");
    // Nothing is selected in either combo box, as their lists are empty, and the stored values are
    // then dvrFull and pf24bit.
    EXPECT_EQ(GraphConfig->DVResolution, dvrFull);
    EXPECT_EQ(GraphConfig->PixelFormat, pf24bit);
    EXPECT_TRUE(GraphConfig->WantAudioPreview);
    EXPECT_EQ(Form1->cap->GetVCompDevice(), "") << "the design text names no compressor";
    // The count is taken after the rebuild, so only frames from then on satisfy the wait: with 7
    // in the caption it ends at 13 or later.
    const int before = CaptionCount();
    EXPECT_TRUE(Pump([&] { return CaptionCount() > before + 5; })) << "the preview runs on";

    // Nothing was edited between the presses, yet both events fire again: "ok" rebuilds without
    // comparing old and new settings.
    PressOk();
    EXPECT_EQ(deviceChanges, 2);
    EXPECT_EQ(compressorChanges, 2);
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(SettingsWindow, WhatTheControlsHoldIsWhatIsStored)
{
    // Clearing the check box stores an empty VComp even though cbVComps still holds its text;
    // AComp, whose box stays checked, keeps "AComps".
    Form2->cbVComp->Checked = false;
    // Neither text is an entry of its empty list, so typing it selects nothing and the stored
    // values stay dvrFull and pf24bit.
    Form2->cbDVResolution->Text = "dvrHalf";
    Form2->cbPixelFormat->Text = "pf32bit";
    Form2->feCaptureFile->Text = "";
    const std::string controlsName = Form1->cap->CaptureFileName;
    PressOk();
    EXPECT_EQ(GraphConfig->VComp, "");
    EXPECT_EQ(GraphConfig->AComp, "AComps");
    EXPECT_EQ(GraphConfig->DVResolution, dvrFull);
    EXPECT_EQ(GraphConfig->PixelFormat, pf24bit);
    EXPECT_EQ(GraphConfig->CaptureFileName, "");
    EXPECT_EQ(std::string(Form1->cap->CaptureFileName), controlsName) << "an empty name keeps the control's";
}

TEST_F(SettingsWindow, TheSpinEditReadsWholeNumbersOnly)
{
    // The value is stored unsigned, so -5 wraps to 4294967296 - 5 = 4294967291 while the editor
    // still shows "-5". Text that is no number counts as 0, and the editor is rewritten to match.
    const struct {
        const char* typed;
        std::uint32_t stored;
        const char* shown;
    } cases[] = {{"letters", 0u, "0"}, {"-5", 4294967291u, "-5"}, {"12", 12u, "12"}};
    for (const auto& c : cases) {
        Form2->sePreallocSize->Text = c.typed;
        PressOk();
        EXPECT_EQ(GraphConfig->PreallocFileSize, c.stored) << c.typed;
        EXPECT_EQ(Form2->sePreallocSize->Editor()->text().toStdString(), c.shown) << c.typed;
    }
}

TEST_F(SettingsWindow, AMicrophoneAndACompressorCaptureBothStreams)
{
    // The process id keeps test processes running at the same time from writing to the same file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("settings-" + std::to_string(::getpid()) + ".avi")).string();
    // IndexOf gives -1 for a name not in the list, which would select nothing; the device checks
    // after PressOk would then fail.
    Form2->cbASources->ItemIndex = Form2->cbASources->Items->IndexOf("Virtual Microphone");
    Form2->cbVComps->ItemIndex = Form2->cbVComps->Items->IndexOf("MJPEG Compressor");
    Form2->cbWantAudio->Checked = true;
    Form2->cbWantCapture->Checked = true;
    Form2->cbUseTempFile->Checked = false;
    Form2->feCaptureFile->Text = file;
    PressOk();
    TVideoCapture* cap = Form1->cap;
    EXPECT_EQ(cap->GetACapSource(), "Virtual Microphone");
    EXPECT_EQ(cap->GetVCompDevice(), "MJPEG Compressor");
    // The wait that follows tests for existence first, because file_size throws for a missing
    // file; its limit, 1u << 20, is 1048576 bytes.
    ASSERT_TRUE(cap->StartCapture(false));
    // Frames reach the file as they are captured: a megabyte of it is a good many of them.
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) >= 1u << 20; }));
    // Capture must stop before the file is probed, since the checks below need a finished file.
    ASSERT_TRUE(cap->StopCapture());
    EXPECT_EQ(dshow::test::ProbeStream(file, "v:0", "codec_name"), "mjpeg");
    EXPECT_EQ(dshow::test::ProbeStream(file, "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(dshow::test::DecodeErrors(file), "");
    EXPECT_GT(dshow::test::CountFrames(file, "v:0"), 0);
    EXPECT_GT(dshow::test::StreamEnd(file, "a:0"), 0) << "sound in the file";
    std::filesystem::remove(file);
}

TEST_F(SettingsWindow, ClosingHidesItAndShowingKeepsWhatTheUserLeft)
{
    // Changed but never confirmed with "ok": the setting survives because closing only hides the
    // form and its controls live on.
    Form2->cbWantAudio->Checked = true;
    Form2->Close();
    EXPECT_FALSE(Form2->Visible);
    Form1->SetLink1->Click();
    EXPECT_TRUE(Form2->Visible);
    EXPECT_TRUE(Form2->cbWantAudio->Checked);
}

TEST_F(SettingsWindow, APictureMatchesTheLayout)
{
    const std::string path = std::string(VIEWER_TEST_OUTPUT_DIR) + "/settings-window.png";
    ASSERT_TRUE(testsupport::RenderToPng(*Form2, path));
    const QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull());
    // Control positions are used below as pixel positions in the picture, which holds only if both
    // have the same size.
    EXPECT_EQ(picture.size(), Form2->Widget()->size());
    // Each control's text is drawn where the layout puts the control: dark pixels in its box,
    // none in the open space between the combo boxes and the memo.
    const auto darkPixels = [&](const QRect& box) {
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(picture.pixel(x, y)) < 100;
        return dark;
    };
    for (TControl* control : std::initializer_list<TControl*>{Form2->Label1, Form2->Label2, Form2->cbWantPreview,
                                                               Form2->cbVSources, Form2->Button1, Form2->Memo1})
        EXPECT_GT(darkPixels(QRect(control->Left, control->Top, control->Width, control->Height)), 10)
            << std::string(control->Name);
    EXPECT_EQ(darkPixels(QRect(236, 60, 100, 40)), 0);
}

// Derives from Viewer directly because SettingsWindow's SetUp would start the viewer before the
// test could take the camera away.
class SettingsWindowWithoutCamera : public Viewer {};

TEST_F(SettingsWindowWithoutCamera, OkSaysTheControlCannotStartAndTheProgramEnds)
{
    // Must be set before StartViewer, which looks for the camera as it creates the main window.
    devicetest::ScopedEnvironment noCamera("VIRTUAL_CAPTURE_DEVICES", "microphone");
    dialogs.ExpectResult(IDOK); // no camera
    StartViewer();
    EXPECT_EQ(Form2->cbVSources->Items->Count, 0);
    EXPECT_EQ(Names(Form2->Memo1->Lines), (std::vector<std::string>{"Memo1", ""}));
    int deviceChanges = 0;
    Form1->cap->OnChangeDevice = [&](TObject*) { ++deviceChanges; };
    // Answers are queued before the click because the boxes open while the handler runs.
    dialogs.ExpectResult(IDOK); // Can't init capture!
    dialogs.ExpectResult(IDOK); // the control's own box about the missing camera
    Form2->Button1->Click();
    EXPECT_EQ(GraphConfig->VCapSource, " ");
    EXPECT_EQ(BoxesCaptioned(app->Title), (std::vector<std::string>{"no camera", "Can't init capture!"}));
    ASSERT_EQ(BoxesCaptioned("DirectShow - Capture").size(), 1u);
    EXPECT_EQ(deviceChanges, 1) << "the restore still ran";
    // The failed start has already asked the program to end, so Run returns instead of blocking
    // the test.
    app->Run();
    EXPECT_TRUE(app->Terminated);
}

} // namespace
} // namespace viewertest
