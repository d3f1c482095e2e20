// The viewer's own frame path allocates nothing once a frame of its size has been shown,
// counted as the preview's allocation test counts (malloc as well as operator new, whoever
// makes them): the streaming threads keeping a requested frame and posting its messages,
// and on the window thread the bitmap made from it, the effect and Image1 taking its copy.
// Image1's paint is the window system's (Qt allocates for every paint it schedules and
// makes, as for the preview's window); it runs in Qt's own event loop, which is left out.
#include "app/ViewerFixture.h"

#include "dshow/core/support/AllocationCounter.h"
#include "support/MessageWindow.h"
#include "winapi/Window.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace viewertest {
namespace {

TEST_F(Viewer, TheFramePathAllocatesNothingOnceAFrameOfItsSizeWasShown)
{
    ASSERT_TRUE(CountsMalloc()) << "a sanitizer build counts operator new only";
    StartViewer();
    int shown = 0;
    const TBitmapCapturedEvent form = Form1->cap->OnBitmapGrabbed;
    Form1->cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        form(bitmap);
        ++shown;
    };
    // The caption's count is the window's own business, not the frame path's.
    Form1->cap->OnFrameRendered = nullptr;
    Form1->RadioGroup1->ItemIndex = 0; // edge detection
    Form1->Button1->Click();
    ASSERT_TRUE(Pump([&] { return shown >= 5; }));
    // The timer's last request may still be on its way. Once every message posted so far is
    // handled, the second frame to pass the grabber after that came to a grabber that had
    // taken the request, and posted its bitmap ahead of itself.
    Form1->Timer1->Enabled = false;
    int passed = 0;
    Form1->cap->OnFrameRendered = [&](TObject*) { ++passed; };
    testsupport::MessageWindow last;
    ASSERT_TRUE(PostMessage(last.hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(Pump([&] { return last.Received() > 0; }));
    const int passedBefore = passed;
    ASSERT_TRUE(Pump([&] { return passed >= passedBefore + 2; }));
    Form1->cap->OnFrameRendered = nullptr;
    const int width = Form1->Image1->Picture->Width, height = Form1->Image1->Picture->Height;

    // Frame after frame, one request at a time so that each shows exactly one, the window
    // thread handling the control's messages as they come. The first ones ask the window
    // system for a paint of Image1, which stays pending (and allocates no more) while Qt's
    // loop does not run.
    auto showFrames = [&](int count) {
        const int target = shown + count;
        for (int requested = shown + 1; requested <= target; ++requested) {
            Form1->cap->CaptureFrame();
            if (!testsupport::WaitUntil([&] {
                    winapi::DispatchPostedMessages();
                    return shown >= requested;
                }))
                return false;
        }
        return shown == target;
    };
    ASSERT_TRUE(showFrames(3));
    const std::size_t allBefore = AllocationCount();
    const std::size_t windowBefore = AllocationCountOnThisThread();
    const int shownBefore = shown;
    const bool allShown = showFrames(20);
    const std::size_t windowThread = AllocationCountOnThisThread() - windowBefore;
    const std::size_t streaming = AllocationCount() - allBefore - windowThread;
    ASSERT_TRUE(allShown);
    std::printf("%d frames of %dx%d shown: %zu allocations on the window thread, %zu on the others\n",
                shown - shownBefore, width, height, windowThread, streaming);
    EXPECT_EQ(windowThread, 0u);
    EXPECT_EQ(streaming, 0u);
}

} // namespace
} // namespace viewertest
