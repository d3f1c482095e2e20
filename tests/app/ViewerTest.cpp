// The viewer end to end: started as its entry point starts it, on the virtual camera,
// with the scripted dialog service. Frames are grabbed for real and every effect the
// radio group offers is checked against the definition applied to the grabbed frame.
#include "app/ViewerFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "support/FrameCounterReader.h"
#include "support/BmpFile.h"
#include "support/EffectDefinition.h"
#include "support/FormSnapshot.h"
#include "vcap/DeviceCatalogue.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <memory>

namespace viewertest {
namespace {

using effectdefinition::Picture;
using effectdefinition::PictureOf;

std::string ScratchPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("viewer-" + std::to_string(::getpid()) + "-" + name)).string();
}

class ViewerGrabbing : public Viewer {
protected:
    // Records every grabbed frame as it arrives, before the window applies its effect.
    void RecordGrabs()
    {
        shown_ = Form1->cap->OnBitmapGrabbed;
        Form1->cap->OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) {
            lastGrab = PictureOf(*bitmap);
            ++grabs;
            shown_(bitmap);
        };
    }

    // Grabs with the effect of `item` until a few frames arrived, then stops the timer. A
    // grab still under way is shown only when the loop next runs, with the effect of its
    // time, as the last one was: what the test then reads belongs together.
    void GrabWithEffect(int item)
    {
        Form1->RadioGroup1->ItemIndex = item;
        const int before = grabs;
        Form1->Button1->Click();
        ASSERT_TRUE(Pump([&] { return grabs >= before + 3; }));
        Form1->Timer1->Enabled = false;
    }

    Picture lastGrab;
    int grabs = 0;

private:
    TBitmapCapturedEvent shown_;
};

TEST_F(Viewer, StartsWithTheMainWindowThenTheSettingsWindow)
{
    StartViewer();
    EXPECT_EQ(app->MainForm(), Form1);
    ASSERT_GE(app->ComponentCount(), 2);
    EXPECT_EQ(app->Components(0), Form1);
    EXPECT_EQ(app->Components(1), Form2);
    EXPECT_FALSE(Form2->Visible) << "created hidden";
    // The settings window was made from the configuration the main window had filled.
    ASSERT_EQ(Form2->Memo1->Lines->Count, 3);
    EXPECT_EQ(Form2->Memo1->Lines->Strings[2], "Virtual Test Camera");
    EXPECT_EQ(std::string(Form1->Edit1->Text), "Virtual Test Camera");
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(Viewer, TheCaptionCountsFramesWhileThePreviewRuns)
{
    StartViewer();
    EXPECT_EQ(std::string(Form1->Caption), "tavo");
    ASSERT_TRUE(Pump([] { return CaptionCount() >= 1; }));
    const int first = CaptionCount();
    EXPECT_TRUE(Pump([&] { return CaptionCount() > first + 5; }));
    EXPECT_EQ(CaptionCount(), FrameCount);
    EXPECT_FALSE(Form1->Timer1->Enabled) << "the count does not need the timer";
}

TEST_F(Viewer, StartRunsTheOneMillisecondTimerAndASecondClickChangesNothing)
{
    StartViewer();
    EXPECT_FALSE(Form1->Timer1->Enabled);
    Form1->Button1->Click();
    EXPECT_TRUE(Form1->Timer1->Enabled);
    EXPECT_EQ(Form1->Timer1->Interval, 1u);
    Form1->Button1->Click();
    EXPECT_TRUE(Form1->Timer1->Enabled);
}

TEST_F(ViewerGrabbing, EachEffectIsAppliedToTheGrabbedCameraFrames)
{
    StartViewer();
    RecordGrabs();
    for (int item : {0, 1, 2, 3}) {
        GrabWithEffect(item);
        ASSERT_EQ(lastGrab.width, 640);
        ASSERT_EQ(lastGrab.height, 480);
        // A frame of the virtual camera: its counter strip reads back (bottom-up DIB rows).
        std::vector<std::uint8_t> dib(lastGrab.bytes.size());
        for (int y = 0; y < lastGrab.height; ++y)
            std::memcpy(&dib[static_cast<std::size_t>(lastGrab.height - 1 - y) * 640 * 3], lastGrab.Pixel(0, y), 640 * 3);
        EXPECT_TRUE(testsupport::ReadFrameCounterDib(dib.data(), 640, 480, 24)) << "effect " << item;

        Picture expected = lastGrab;
        effectdefinition::EdgeTable table;
        effectdefinition::Apply(expected, item, table);
        if (item == 0)
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{320, 240}, std::pair{639, 479}, std::pair{640, 100}}) {
                EXPECT_EQ(Form1->GradientY(x, y), table.GradientY(x, y)) << x << "," << y;
                EXPECT_EQ(Form1->GradientX(x, y), table.GradientX(x, y)) << x << "," << y;
            }
        TBitmap* shown = Form1->Image1->Picture->Bitmap;
        ASSERT_EQ(shown->Width, 640);
        ASSERT_EQ(shown->Height, 480);
        EXPECT_TRUE(PictureOf(*shown).bytes == expected.bytes) << "effect " << item;
    }
}

TEST_F(ViewerGrabbing, NoChoiceAndStopLeaveTheImageEmpty)
{
    StartViewer();
    RecordGrabs();
    for (int item : {-1, 4}) {
        GrabWithEffect(item);
        EXPECT_TRUE(Form1->Image1->Picture->Graphic() == nullptr || Form1->Image1->Picture->Graphic()->Empty());
    }
    EXPECT_GE(grabs, 6);
}

TEST_F(ViewerGrabbing, TheShownPictureIsSavedAsABitmapWhateverTheName)
{
    StartViewer();
    RecordGrabs();
    const std::string before = ScratchPath("before.bmp");
    winapi::DialogAnswer save{IDOK, before, {}};
    dialogs.Expect(save);
    Form1->Button2->Click();
    EXPECT_FALSE(std::filesystem::exists(before)) << "nothing shown yet, nothing written";

    GrabWithEffect(2);
    for (const std::string& name : {ScratchPath("frame.bmp"), ScratchPath("frame.png")}) {
        dialogs.Expect(winapi::DialogAnswer{IDOK, name, {}});
        Form1->Button2->Click();
        std::string error;
        const auto bmp = testsupport::ReadBmpFile(name, &error);
        ASSERT_TRUE(bmp) << name << ": " << error;
        EXPECT_EQ(bmp->width, 640);
        EXPECT_EQ(bmp->height, 480);
        const Picture shown = PictureOf(*Form1->Image1->Picture->Bitmap());
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{320, 240}, std::pair{639, 479}}) {
            const std::uint8_t* p = const_cast<Picture&>(shown).Pixel(x, y);
            EXPECT_EQ(bmp->At(x, y), std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]) << x << "," << y;
        }
        std::filesystem::remove(name);
    }
    // A cancelled dialog writes nothing.
    const std::string cancelled = ScratchPath("cancelled.bmp");
    dialogs.Expect(winapi::DialogAnswer{IDCANCEL, cancelled, {}});
    Form1->Button2->Click();
    EXPECT_FALSE(std::filesystem::exists(cancelled));
}

TEST_F(Viewer, ExitStopsTheTimerAndClosesTheWindow)
{
    StartViewer();
    Form1->Button1->Click();
    Form1->Exit1->Click();
    EXPECT_FALSE(Form1->Timer1->Enabled);
    EXPECT_FALSE(Form1->cap->CaptureFrame()) << "the preview stopped";
    EXPECT_TRUE(Pump([&] { return app->Terminated(); })) << "the program ends when the loop runs";
}

TEST_F(Viewer, ClosingTheWindowStopsThePreview)
{
    StartViewer();
    int previewStops = 0;
    Form1->cap->OnStopPreview = [&](TObject*) { ++previewStops; };
    Form1->Close();
    EXPECT_EQ(previewStops, 1);
    EXPECT_FALSE(Form1->cap->CaptureFrame());
    EXPECT_TRUE(Pump([&] { return app->Terminated(); }));
}

TEST_F(Viewer, ClosingTheWindowStopsACapture)
{
    StartViewer();
    TVideoCapture* cap = Form1->cap;
    const std::string file = ScratchPath("closing.avi");
    cap->CaptureFileName = file;
    cap->WantCapture = true;
    cap->ChooseDevices("Virtual Test Camera", "", true);
    ASSERT_TRUE(cap->StartCapture(false));
    int captureStops = 0;
    cap->OnStopCapture = [&](TObject*) { ++captureStops; };
    // The file is made when the first frame reaches it.
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(file); }));
    Form1->Close();
    EXPECT_EQ(captureStops, 1);
    EXPECT_TRUE(Pump([&] { return app->Terminated(); }));
    EXPECT_EQ(dshow::test::DecodeErrors(file), "") << "a finished file";
    EXPECT_GT(dshow::test::CountFrames(file, "v:0"), 0);
    cap->OnStopCapture = nullptr;
    std::filesystem::remove(file);
}

TEST_F(Viewer, WithoutACameraItSaysSoAndKeepsItsCaption)
{
    devicetest::ScopedEnvironment noCamera("VIRTUAL_CAPTURE_DEVICES", "microphone");
    dialogs.ExpectResult(IDOK);
    StartViewer();
    EXPECT_EQ(BoxesCaptioned(app->Title), std::vector<std::string>{"no camera"});
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_TRUE(HoldsWhileRunning([] { return std::string(Form1->Caption) == "tavo"; }, 300));
    EXPECT_FALSE(Form1->cap->CaptureFrame());
}

TEST_F(Viewer, WhenTheControlCannotStartTheProgramEndsAfterTheRestore)
{
    com::ScopedClassOverride noGraph(CLSID_FilterGraph, nullptr);
    dialogs.ExpectResult(IDOK);
    dialogs.ExpectResult(IDOK);
    StartViewer();
    EXPECT_EQ(BoxesCaptioned(app->Title), std::vector<std::string>{"Can't init capture!"});
    // The configuration was still handed over: the control tried to build its graph.
    EXPECT_EQ(BoxesCaptioned("DirectShow - Capture"),
              std::vector<std::string>{"Can't init graph. Probably DirectShow is not installed!"});
    app->Run(); // ends as soon as its loop runs
    EXPECT_TRUE(app->Terminated);
}

TEST_F(ViewerGrabbing, APictureOfTheWindowShowsThePreviewAndTheEdges)
{
    StartViewer();
    RecordGrabs();
    GrabWithEffect(0);
    const std::string path = std::string(VIEWER_TEST_OUTPUT_DIR) + "/main-window.png";
    ASSERT_TRUE(testsupport::RenderToPng(*Form1, path));
    const QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull());
    const auto areaOf = [](TControl* control) {
        QWidget* widget = control->Widget();
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    };
    const auto luma = [&](const QRect& area, int x, int y) {
        return qGray(picture.pixel(area.x() + x * area.width() / 640, area.y() + y * area.height() / 480));
    };

    // The preview: the camera's picture scaled into the control, its counter readable.
    const QRect preview = areaOf(Form1->cap);
    EXPECT_TRUE(testsupport::ReadFrameCounter(640, 480, [&](int x, int y) { return luma(preview, x, y); }))
        << "no camera picture in the preview";

    // The edges: the image box shows the grabbed frame after edge detection, as dark as
    // that picture is and much darker than the camera's bars.
    const QRect box = areaOf(Form1->Image1);
    TBitmap* shown = Form1->Image1->Picture->Bitmap;
    double shownMean = 0, boxMean = 0, previewMean = 0;
    for (int y = 0; y < 480; y += 8)
        for (int x = 0; x < 640; x += 8) {
            const auto* p = static_cast<const std::uint8_t*>(shown->ScanLine[y]) + 3 * x;
            shownMean += qGray(p[2], p[1], p[0]);
            boxMean += luma(box, x, y);
            previewMean += luma(preview, x, y);
        }
    EXPECT_NEAR(boxMean, shownMean, 0.1 * shownMean + 2 * 80 * 60);
    EXPECT_LT(boxMean, previewMean / 2);
}

} // namespace
} // namespace viewertest
