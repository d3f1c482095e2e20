/*
 * Checks that MessageBox is answered by the dialog service of the innermost live
 * ScopedDialogService. The scripted service hands out its queued results in order and keeps each
 * request for inspection.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(Dialogs, ScriptedServiceRecordsEveryCallAndAnswersInOrder)
{
    testsupport::ScriptedDialogs dialogs;
    winapi::ScopedDialogService scope(dialogs);
    dialogs.ExpectResult(IDYES);
    dialogs.ExpectResult(IDNO);

    EXPECT_EQ(MessageBox(nullptr, "Start capture?", "DirectShow - Capture", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Caption", MB_YESNO), IDNO);

    auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "Start capture?");
    EXPECT_EQ(requests[0].caption, "DirectShow - Capture");
    // The style packs the button set and the icon into separate bit fields, so each is masked out
    // before comparing.
    EXPECT_EQ(requests[0].style & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(requests[0].style & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_TRUE(dialogs.Unexpected().empty());
}

TEST(Dialogs, UnscriptedDialogIsCancelledAndReportedInsteadOfBlocking)
{
    testsupport::ScriptedDialogs dialogs;
    winapi::ScopedDialogService scope(dialogs);
    // With no result queued the answer is IDCANCEL, and the request is listed as unexpected.
    EXPECT_EQ(MessageBox(nullptr, "surprise", "x", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(dialogs.Unexpected().size(), 1u);
    EXPECT_EQ(dialogs.Unexpected()[0].text, "surprise");
}

TEST(Dialogs, ScopesNestAndRestore)
{
    testsupport::ScriptedDialogs outer, inner;
    winapi::ScopedDialogService a(outer);
    {
        winapi::ScopedDialogService b(inner);
        EXPECT_EQ(winapi::CurrentDialogService(), &inner);
    }
    // The end of the inner scope must bring back the outer service, not leave none installed.
    EXPECT_EQ(winapi::CurrentDialogService(), &outer);
}

} // namespace
