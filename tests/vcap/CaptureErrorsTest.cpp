// The capture control's error box: caption, icon, the code in hexadecimal, and the raise.
#include "vcap/CaptureErrors.h"

#include "vcap/VCapStrings.h"
#include "support/ScriptedDialogs.h"
#include "winapi/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace VCapStrings;

// The code goes in without leading zeros or a prefix: 0 gives "0" and 0xABC gives "ABC". The word
// "Error" belongs to the individual message, as the frame rate row has none, and a message with no
// place for the code, such as _rsEmptyFileName, comes back without it.
TEST(CaptureErrors, CodeIsShownAsUpperCaseHexadecimal)
{
    struct Case {
        const char* text;
        std::uint32_t code;
        const char* shown;
    } cases[] = {
        {_rsCantRunPreviewGraph, 0x80004005, "Error 80004005: Cannot run preview graph!"},
        {_rsCantSetPreviewFrameRate, 0x80040217, "80040217: can't set preview frame rate!"},
        {_rsCantAddVFilterToGraph, 0, "Error 0: Can't add video capture filter into graph!"},
        {_rsCantAddVFilterToGraph, 0xABC, "Error ABC: Can't add video capture filter into graph!"},
        {_rsEmptyFileName, 0x80004005, "Capture filename required!"},
        {_rsCantCreateVCaptureFilter, 1,
         "Error 1.\r\nCan't create video capture filter - propably you havn't video capture device!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCaptureError(c.text, c.code), c.shown);
}

TEST(CaptureErrors, BoxIsCaptionedAndRaiseCarriesTheText)
{
    testsupport::ScriptedDialogs dialogs;
    winapi::ScopedDialogService installed(dialogs);
    // One answer for each box: the first for ShowCaptureError, the second for the box that
    // RaiseCaptureError shows before it throws.
    dialogs.ExpectResult(IDOK);
    dialogs.ExpectResult(IDOK);

    ShowCaptureError(_rsCantStopGraph, 0x8004020B);
    try {
        RaiseCaptureError(_rsCantRenderVCaptureStream, 0);
        // Reached only if the call returns. The failure is recorded without ending the test, so
        // the boxes are still checked.
        ADD_FAILURE() << "no exception";
    } catch (const EVideoCaptureError& e) {
        EXPECT_EQ(e.Message, "Can't render video capture stream!");
    }

    const auto requests = dialogs.Requests();
    // Must be an ASSERT, since the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, winapi::DialogKind::MessageBox);
    EXPECT_EQ(requests[0].caption, "DirectShow - Capture");
    EXPECT_EQ(requests[0].text, "Error 8004020B: Cannot stop graph!");
    EXPECT_EQ(requests[0].style, MB_OK | MB_ICONERROR);
    // The foreground window is read again here, after the boxes, so this holds only while the
    // foreground stays the same throughout the test.
    EXPECT_EQ(requests[0].owner, GetForegroundWindow());
    EXPECT_EQ(requests[1].text, "Can't render video capture stream!");
    EXPECT_TRUE(dialogs.Unexpected().empty());
}

TEST(CaptureErrors, EveryDialogKindHasItsTitle)
{
    // The titles are looked up by the enumerator's value, so the table and the enumeration must
    // keep the same order.
    EXPECT_STREQ(DialogTitles[cdVFORMAT], "Video Format");
    EXPECT_STREQ(DialogTitles[cdVCAPTURE], "Video Capture Filter");
    EXPECT_STREQ(DialogTitles[cdVCAPTURE_PIN], "Video Capture Pin");
    EXPECT_STREQ(DialogTitles[cdACOMPRESSION], "Audio Compressor");

    TCaptureDialogs set;
    set.Include(cdVCAPTURE);
    set.Include(cdACOMPRESSION);
    // Each dialog kind takes the bit numbered by its enumerator: 3 for cdVCAPTURE and 13 for
    // cdACOMPRESSION, together 8 + 8192 = 8200. Moving an enumerator changes these bits.
    EXPECT_EQ(set.Bits(), (1u << 3) | (1u << 13));
    EXPECT_TRUE(set.Contains(cdVCAPTURE));
    EXPECT_FALSE(set.Contains(cdVCROSSBAR));
    set.Clear();
    EXPECT_TRUE(set.Empty());
}

} // namespace
