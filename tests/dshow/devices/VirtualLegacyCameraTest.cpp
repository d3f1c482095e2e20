/*
 * Checks the driver-style dialogs of the virtual legacy camera and their effect on its format and
 * picture controls. Scripted dialogs stand in for the user: a test queues the answer first, then
 * calls ShowDialog, which consumes it and returns the outcome. The results are read back through
 * IAMStreamConfig and IAMVideoProcAmp, so dialog and interface are shown to share one state.
 */
#include "dshow/devices/DeviceTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace devicetest;
using namespace std::chrono_literals;

namespace {

// The order of the members matters: the scripted dialogs exist before the service that refers to
// them is installed and outlive it on destruction, and the dialog interface is queried from a
// camera that is already bound.
class LegacyCamera : public ::testing::Test {
protected:
    LegacyCamera()
        : environment_("VIRTUAL_CAPTURE_DEVICES", "legacycamera"), installed_(dialogs),
          camera(BindVideoDevice("Virtual Legacy Camera")), vfw(camera.As<IAMVfwCaptureDialogs>())
    {
        EXPECT_EQ(graph.Add(camera.Get(), u"Legacy"), S_OK);
    }

    // Shows the dialog and presses OK on it after the edits given.
    HRESULT Show(int dialog, std::vector<testsupport::FieldEdit> edits = {})
    {
        // Queued before ShowDialog, as the answer must be ready when the dialog opens.
        dialogs.ExpectPresses({{testsupport::DialogButton::Ok, std::move(edits)}});
        return vfw->ShowDialog(dialog, nullptr);
    }

    // Asks the pin afresh on each call, so it reports the format in force at that moment,
    // connected or not.
    dshow::MediaType CurrentFormat()
    {
        AM_MEDIA_TYPE* type = nullptr;
        EXPECT_EQ(PinInterface<IAMStreamConfig>(camera.Get(), u"Capture")->GetFormat(&type), S_OK);
        dshow::MediaType copy(*type);
        dshow::DeleteMediaTypeRecord(type);
        return copy;
    }

    ScopedEnvironment environment_;
    testsupport::ScriptedDialogs dialogs;
    winapi::ScopedDialogService installed_;
    CaptureGraph graph;
    ComPtr<IBaseFilter> camera;
    ComPtr<IAMVfwCaptureDialogs> vfw;
};

} // namespace

TEST_F(LegacyCamera, HasFormatSourceAndDisplayDialogs)
{
    ASSERT_TRUE(vfw);
    struct Case {
        int dialog;
        HRESULT has;
        const char* caption;
    };
    // The value 8 belongs to none of the three dialogs, so HasDialog must answer S_FALSE; its null
    // caption makes the loop skip the showing.
    for (const Case& c : {Case{VfwCaptureDialog_Format, S_OK, "Video Format"},
                          Case{VfwCaptureDialog_Source, S_OK, "Video Source"},
                          Case{VfwCaptureDialog_Display, S_OK, "Video Display"}, Case{8, S_FALSE, nullptr}}) {
        EXPECT_EQ(vfw->HasDialog(c.dialog), c.has) << c.dialog;
        if (!c.caption)
            continue;
        dialogs.ExpectResult(IDCANCEL);
        EXPECT_EQ(vfw->ShowDialog(c.dialog, nullptr), S_FALSE) << "a cancelled dialog changes nothing";
        ASSERT_FALSE(dialogs.Requests().empty());
        EXPECT_EQ(dialogs.Requests().back().kind, winapi::DialogKind::DeviceDialog);
        EXPECT_EQ(dialogs.Requests().back().caption, c.caption);
    }
    EXPECT_TRUE(dialogs.Unexpected().empty());
}

TEST_F(LegacyCamera, TheFormatDialogChoosesTheFormatOfTheNextConnection)
{
    // Shown and cancelled merely to record the request, whose fields tell what the dialog offered
    // when it opened.
    dialogs.ExpectResult(IDCANCEL);
    vfw->ShowDialog(VfwCaptureDialog_Format, nullptr);
    // The field's value is an index into its choices, so the text of the current choice has to be
    // looked up.
    const winapi::DialogField opened = dialogs.Requests().back().fields.at(0);
    EXPECT_EQ(opened.choices.at(std::size_t(opened.value)), "640x480 YUY2") << "the dialog opens on the current format";

    ASSERT_EQ(Show(VfwCaptureDialog_Format,
                   {testsupport::Choose("Format", "320x240 RGB24"), testsupport::SetValue("Frames per second", 10)}),
              S_OK)
        << "not connected: taken at once";
    dshow::MediaType chosen = CurrentFormat();
    EXPECT_EQ(chosen->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(dshow::FrameIntervalOf(chosen.Get()), UNITS / 10);

    // Accepts more than one subtype: the same probe takes RGB24 now and YUY2 after the
    // reconnection.
    ComPtr<FrameProbe> probe(new FrameProbe());
    ASSERT_EQ(graph.Add(probe.Get(), u"Probe"), S_OK);
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, camera.Get(), probe.Get()), S_OK);
    EXPECT_EQ(CurrentFormat(), chosen);

    // While connected a new choice cannot apply: the graph must be rebuilt.
    EXPECT_EQ(Show(VfwCaptureDialog_Format, {testsupport::Choose("Format", "160x120 YUY2")}), VFW_E_CANNOT_CONNECT);
    EXPECT_EQ(CurrentFormat(), chosen) << "the connection keeps its format";
    // No field is edited, so OK confirms what the dialog opened with, and this succeeds even while
    // connected.
    EXPECT_EQ(Show(VfwCaptureDialog_Format), S_OK) << "choosing the current format is no change";

    ComPtr<IPin> capture = PinNamed(camera.Get(), u"Capture");
    // The graph's Disconnect breaks one end only, so it is called for both pins before they can be
    // connected again.
    ASSERT_EQ(graph.graph->Disconnect(capture.Get()), S_OK);
    ASSERT_EQ(graph.graph->Disconnect(PinNamed(probe.Get(), u"In").Get()), S_OK);
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, camera.Get(), probe.Get()), S_OK);
    // The 160x120 choice reported as VFW_E_CANNOT_CONNECT was kept, not lost: it takes effect on
    // this new connection without another dialog.
    EXPECT_EQ(CurrentFormat().VideoBitmapHeader()->biWidth, 160);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(3));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    EXPECT_EQ(probe->Frames().back().length, 160 * 120 * 2);
    EXPECT_TRUE(probe->Frames().back().counter) << "the legacy camera shows the same pictures";
    EXPECT_TRUE(dialogs.Mistakes().empty());
}

TEST_F(LegacyCamera, TheSourceDialogSetsThePictureControls)
{
    // Both edits belong to one press of OK. The controls are then read through IAMVideoProcAmp,
    // and the untouched contrast must still be at 100.
    ASSERT_EQ(Show(VfwCaptureDialog_Source, {testsupport::SetValue("Brightness", 30), testsupport::SetValue("Hue", -45)}), S_OK);
    ComPtr<IAMVideoProcAmp> amplifier = camera.As<IAMVideoProcAmp>();
    LONG value = 0, flags = 0;
    ASSERT_EQ(amplifier->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 30);
    ASSERT_EQ(amplifier->Get(VideoProcAmp_Hue, &value, &flags), S_OK);
    EXPECT_EQ(value, -45);
    ASSERT_EQ(amplifier->Get(VideoProcAmp_Contrast, &value, &flags), S_OK);
    EXPECT_EQ(value, 100);

    // A value out of range is reported by ShowDialog itself, as the same error a direct Set gives.
    EXPECT_EQ(Show(VfwCaptureDialog_Source, {testsupport::SetValue("Brightness", 500)}), E_INVALIDARG);
    EXPECT_TRUE(dialogs.Mistakes().empty());
}
