/*
 * Checks how message boxes, the save dialog and the field dialogs behave, without a person to
 * answer them. Most of the library calls run against the fixture's scripted service: a test queues
 * answers, makes the call, then reads the recorded requests back. The field window tests skip the
 * service, build the window from a request and work its widgets, which they find by object name.
 */
#include "VclFixture.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtDlgs.h"
#include "vcl/FieldsDialog.h"
#include "vcl/QtDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <chrono>

namespace {

using Dialogs = VclFixture;

TEST_F(Dialogs, ShowMessageIsASimpleBoxWithOk)
{
    // The answer has to be queued before the call, because a dialog with no scripted answer is
    // recorded as unexpected and the fixture then fails the test.
    dialogs.ExpectResult(IDOK);
    ShowMessage("no camera");
    const std::vector<winapi::DialogRequest> requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.kind, winapi::DialogKind::MessageBox);
    EXPECT_EQ(r.text, "no camera");
    // Buttons and icon share the one style word, so each is masked out before comparing; an icon
    // part of 0 means that no icon was asked for.
    EXPECT_EQ(r.style & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(r.style & MB_ICONMASK, 0u);
}

TEST_F(Dialogs, MessageDlgAsksWithTheIconAndButtonsGiven)
{
    // Answers are used up in the order queued: the first call gets IDYES and returns mrYes, the
    // second gets IDCANCEL and returns mrCancel.
    dialogs.ExpectResult(IDYES);
    dialogs.ExpectResult(IDCANCEL);
    EXPECT_EQ(MessageDlg("Starting capture!", mtConfirmation, mbYes | mbCancel, 0), mrYes);
    EXPECT_EQ(MessageDlg("Starting capture!", mtConfirmation, mbYes | mbCancel, 0), mrCancel);
    const std::vector<winapi::DialogRequest> requests = dialogs.Requests();
    const auto& r = requests[0];
    EXPECT_EQ(r.text, "Starting capture!");
    EXPECT_EQ(r.style & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_EQ(r.buttons, (std::vector<int>{IDYES, IDCANCEL}));
    EXPECT_EQ(r.caption, "Confirm");
}

TEST_F(Dialogs, SavePictureDialogGoesThroughTheService)
{
    TSavePictureDialog dialog(nullptr);
    EXPECT_NE(dialog.Filter.find("*.bmp"), std::string::npos);
    winapi::DialogAnswer yes;
    yes.result = IDOK;
    yes.fileName = "/tmp/frame.jpg";
    dialogs.Expect(yes);
    // The second answer cancels and names no file, so FileName must still hold the path that the
    // first, accepted run stored.
    dialogs.ExpectResult(IDCANCEL);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/frame.jpg");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/frame.jpg");
    EXPECT_EQ(dialogs.Requests()[0].kind, winapi::DialogKind::SaveFile);
    EXPECT_EQ(dialogs.Requests()[0].filter, dialog.Filter);
}

TEST_F(Dialogs, AnUnscriptedDialogIsRecordedAndCancelledWithoutWaiting)
{
    // Only an OK button is offered, yet the result is mrCancel, so callers can tell an unanswered
    // dialog from a confirmed one.
    EXPECT_EQ(MessageDlg("unexpected", mtError, mbOK, 0), mrCancel);
    ASSERT_EQ(dialogs.Unexpected().size(), 1u);
    dialogs.Clear(); // this test expected it; the fixture fails tests that don't
}

TEST_F(Dialogs, QtDialogsNeverBlockWithoutAScreen)
{
    vcl::QtDialogs qtDialogs;
    // Declared after qtDialogs so that it is destroyed first, while the service it was given still
    // exists.
    winapi::ScopedDialogService real(qtDialogs);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageBox(nullptr, "would block", "webcam", MB_OK), IDCANCEL);
    TSavePictureDialog save(nullptr);
    EXPECT_FALSE(save.Execute());
    // This bound catches a dialog that waits a while and then gives up; one that waited for ever
    // would not get this far.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A property frame of two pages whose objects take every value but clamp "Level" to 50,
// worked through the real window without its modal loop.
TEST_F(Dialogs, PropertyFrameWindowAppliesKeepsOpenAndAnswersWithTheFields)
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::PropertyFrame;
    request.pages = {"Video Proc Amp", "Stream Format"};
    // The last number is the automatic state: -1 for no such mode, 0 for off, 1 for on. For a
    // field with a list of choices, the value is an index into that list.
    request.fields = {{"Level", 10, 0, 100, {}, 0, -1}, {"Gain", 5, 0, 20, {}, 0, 1},
                      {"Format", 0, 0, 0, {"YUY2 640x480", "RGB24 320x240"}, 1, -1}};
    std::vector<std::vector<winapi::DialogField>> applied;
    // Records what the frame sent before cutting it, so 80 stays in applied while the frame gets
    // 50 back. The lambda holds applied by reference, so applied has to outlive the frame.
    request.apply = [&](const std::vector<winapi::DialogField>& fields) {
        applied.push_back(fields);
        std::vector<winapi::DialogField> taken = fields;
        taken[0].value = std::min(taken[0].value, 50);
        return taken;
    };
    vcl::FieldsDialog frame(request, nullptr);
    frame.show();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Properties"));
    auto* tabs = frame.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Stream Format"));
    QPushButton* apply = frame.Buttons().button(QDialogButtonBox::Apply);
    ASSERT_TRUE(apply && frame.Buttons().button(QDialogButtonBox::Ok) && frame.Buttons().button(QDialogButtonBox::Cancel));
    EXPECT_FALSE(apply->isEnabled()) << "nothing to apply yet";

    // Object names are built from the field name: "Gain" for the spin box, "Gain Auto" for the
    // check box, "Level slider" for the slider. Renaming a field in the request breaks these
    // lookups.
    auto* gain = frame.findChild<QSpinBox*>(QStringLiteral("Gain"));
    auto* gainAuto = frame.findChild<QCheckBox*>(QStringLiteral("Gain Auto"));
    ASSERT_TRUE(gain && gainAuto);
    EXPECT_TRUE(gainAuto->isChecked());
    EXPECT_FALSE(gain->isEnabled()) << "an automatic setting is greyed";
    EXPECT_FALSE(frame.findChild<QCheckBox*>(QStringLiteral("Level Auto"))) << "no automatic mode, no box";
    gainAuto->setChecked(false);
    EXPECT_TRUE(gain->isEnabled());
    // 80 lies above the limit of 50 on purpose, so that sent and taken values differ after Apply.
    frame.findChild<QSlider*>(QStringLiteral("Level slider"))->setValue(80);
    EXPECT_EQ(frame.findChild<QSpinBox*>(QStringLiteral("Level"))->value(), 80) << "slider and box move together";
    EXPECT_TRUE(apply->isEnabled());

    apply->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0][0].value, 80);
    EXPECT_EQ(applied[0][1].automatic, 0);
    EXPECT_TRUE(frame.isVisible()) << "Apply keeps the frame open";
    EXPECT_EQ(frame.findChild<QSpinBox*>(QStringLiteral("Level"))->value(), 50) << "the frame shows what was taken";
    EXPECT_FALSE(frame.Buttons().button(QDialogButtonBox::Apply)->isEnabled());

    // Made after Apply, this change reaches the caller only through Fields(): OK closes the window
    // without calling request.apply again.
    frame.findChild<QComboBox*>(QStringLiteral("Format"))->setCurrentIndex(1);
    frame.Buttons().button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(frame.result(), QDialog::Accepted);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(applied.size(), 1u) << "OK leaves applying to the frame's owner";
    const std::vector<winapi::DialogField> answered = frame.Fields();
    // The fields carry the 50 that apply returned, not the 80 that was entered.
    EXPECT_EQ(answered[0].value, 50);
    EXPECT_EQ(answered[1].automatic, 0);
    EXPECT_EQ(answered[2].value, 1);
}

TEST_F(Dialogs, DeviceDialogWindowHasOneFormAndNoApply)
{
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::DeviceDialog;
    request.caption = "Video Format";
    request.fields = {{"Frames per second", 30, 1, 60, {}}};
    vcl::FieldsDialog dialog(request, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Video Format"));
    // The request names no pages and has no apply function, so neither tabs nor an Apply button
    // may appear.
    EXPECT_FALSE(dialog.findChild<QTabWidget*>());
    EXPECT_FALSE(dialog.Buttons().button(QDialogButtonBox::Apply));
    dialog.findChild<QSpinBox*>(QStringLiteral("Frames per second"))->setValue(15);
    dialog.Buttons().button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.Fields()[0].value, 15) << "the caller decides what Cancel keeps";
}

TEST(QtNameFilter, TranslatesTheLibraryFilter)
{
    // The library separates descriptions and patterns with "|" and patterns with ";". Qt wants one
    // "description (patterns)" per entry, joined by ";;", with spaces between patterns, and the
    // patterns already in a description must not appear twice.
    EXPECT_EQ(vcl::QtNameFilter("All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps (*.bmp)|*.bmp"), "All (*.bmp *.ico);;Bitmaps (*.bmp)");
}

} // namespace
