/*
 * Exercises the window message queue: PostMessage only queues, from whichever thread calls it, and
 * the test thread delivers later through DispatchPostedMessages or the window's pump. SendMessage
 * skips the queue. The window records what reaches it, so the tests compare its list with what was
 * posted.
 */
#include "support/MessageWindow.h"
#include "winapi/Window.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using RecordingWindow = testsupport::MessageWindow;

TEST(PostMessage, PostsFromManyThreadsArriveInOrderPerThread)
{
    RecordingWindow window;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // The message number carries the thread and wParam the position within it, so order can be
        // checked per thread; t is captured by value because the loop goes on changing it.
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_EQ(PostMessage(window.hwnd, WM_USER + 1 + t, WPARAM(i), LPARAM(-i)), TRUE);
        });
    }
    // Pumps while the threads are still posting, so posting and delivery overlap.
    window.PumpUntil(kThreads * kPerThread);
    for (auto& p : posters)
        p.join();
    // Delivers anything left over, so that a duplicated message shows up in the count below.
    winapi::DispatchPostedMessages();

    ASSERT_EQ(window.received.size(), std::size_t(kThreads * kPerThread));
    // Holds the wParam expected next from each thread, starting at 0.
    std::array<WPARAM, kThreads> next{};
    for (const RecordingWindow::Message& r : window.received) {
        int t = int(r.message - WM_USER - 1);
        // Both bounds must hold before t is used as an index into next.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(r.wParam, next[t]) << "thread " << t << " out of order";
        EXPECT_EQ(r.lParam, -LPARAM(r.wParam));
        next[t] = r.wParam + 1;
    }
    for (WPARAM n : next)
        EXPECT_EQ(n, WPARAM(kPerThread));
}

TEST(PostMessage, WideParametersSurvive)
{
    RecordingWindow window;
    // Both values need more than 32 bits, so a parameter narrowed on its way through the queue
    // would differ.
    const WPARAM w = ~WPARAM(0) - 7;
    const LPARAM l = LPARAM(0x7123456789ABCDEFll);
    ASSERT_TRUE(PostMessage(window.hwnd, WM_USER, w, l));
    winapi::DispatchPostedMessages();
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, w);
    EXPECT_EQ(window.received[0].lParam, l);
}

TEST(PostMessage, DestroyedOrUnknownWindowsAreRefusedAndNeverReached)
{
    auto window = std::make_unique<RecordingWindow>();
    HWND hwnd = window->hwnd;
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 1, 0)); // queued before the window goes
    window.reset();

    EXPECT_EQ(PostMessage(hwnd, WM_USER, 2, 0), FALSE);
    EXPECT_EQ(PostMessage(nullptr, WM_USER, 3, 0), FALSE);
    EXPECT_EQ(PostMessage(reinterpret_cast<HWND>(~std::uintptr_t(0)), WM_USER, 4, 0), FALSE);
    EXPECT_FALSE(IsWindow(hwnd));

    // A new window never gets the old handle, so the queued message cannot reach it.
    RecordingWindow other;
    EXPECT_NE(other.hwnd, hwnd);
    // The message queued for the destroyed window is dropped and not counted as delivered.
    EXPECT_EQ(winapi::DispatchPostedMessages(), 0);
    EXPECT_TRUE(other.received.empty());
}

TEST(PostMessage, WakeupHookFiresOnEveryPost)
{
    RecordingWindow window;
    std::atomic<int> wakeups{0};
    winapi::SetPostedMessageWakeup([&] { ++wakeups; });
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i)
            PostMessage(window.hwnd, WM_USER, WPARAM(i), 0);
    });
    poster.join();
    // The hook refers to the local counter, so it must be removed before the test returns.
    winapi::SetPostedMessageWakeup({});
    EXPECT_EQ(wakeups.load(), 10);
    EXPECT_EQ(winapi::DispatchPostedMessages(), 10);
}

TEST(SendMessage, DeliversAtOnceAndReportsUnknownWindows)
{
    RecordingWindow window;
    SendMessage(window.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
    // No dispatch has run in between, so the message was delivered within the SendMessage call.
    // MAKELPARAM put 320 in the low word and 240 in the high word.
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(LOWORD(window.received[0].lParam), 320);
    EXPECT_EQ(HIWORD(window.received[0].lParam), 240);
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);
}

} // namespace
