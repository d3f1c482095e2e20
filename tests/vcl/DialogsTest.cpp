#include "VclFixture.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtDlgs.h"
#include "vcl/QtDialogs.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Dialogs = VclFixture;

TEST_F(Dialogs, ShowMessageIsASimpleBoxWithOk)
{
    dialogs.ExpectResult(IDOK);
    ShowMessage("no camera");
    const std::vector<winapi::DialogRequest> requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.kind, winapi::DialogKind::MessageBox);
    EXPECT_EQ(r.text, "no camera");
    EXPECT_EQ(r.style & MB_TYPEMASK, MB_OK);
    EXPECT_EQ(r.style & MB_ICONMASK, 0u);
}

TEST_F(Dialogs, MessageDlgAsksWithTheIconAndButtonsGiven)
{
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
    EXPECT_EQ(MessageDlg("unexpected", mtError, mbOK, 0), mrCancel);
    ASSERT_EQ(dialogs.Unexpected().size(), 1u);
    dialogs.Clear(); // this test expected it; the fixture fails tests that don't
}

TEST_F(Dialogs, QtDialogsNeverBlockWithoutAScreen)
{
    vcl::QtDialogs qtDialogs;
    winapi::ScopedDialogService real(qtDialogs);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageBox(nullptr, "would block", "webcam", MB_OK), IDCANCEL);
    TSavePictureDialog save(nullptr);
    EXPECT_FALSE(save.Execute());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(QtNameFilter, TranslatesTheLibraryFilter)
{
    EXPECT_EQ(vcl::QtNameFilter("All (*.bmp;*.ico)|*.bmp;*.ico|Bitmaps (*.bmp)|*.bmp"), "All (*.bmp *.ico);;Bitmaps (*.bmp)");
}

} // namespace
