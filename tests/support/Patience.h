// How tests wait. A test waits for what it expects to happen, never for a stretch of time:
// the guard only turns a hang into a failure, and is long enough that nothing but a hang
// reaches it, on a loaded machine, under a sanitizer or in an emulated VM alike.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::milliseconds kHangGuard{60'000};

// Polls until the condition holds; false if the guard passed first. Allocates nothing, so
// it may wait inside a stretch whose allocations a test counts.
template <class Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds guard = kHangGuard)
{
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For what must not happen: true if the condition held at every look during the window.
// A slow machine makes the look less thorough, never makes it fail.
template <class Condition>
bool HoldsThroughout(Condition&& condition, std::chrono::milliseconds window)
{
    const auto end = std::chrono::steady_clock::now() + window;
    do {
        if (!condition())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}

// Runs `call` on a thread of its own and returns once it has returned. A call still
// running when the guard passes is a hang: the program says so and ends there, since
// nothing after it could run safely beside the stuck call.
inline void MustReturn(const char* what, const std::function<void()>& call, std::chrono::milliseconds guard = kHangGuard)
{
    std::packaged_task<void()> task(call);
    std::future<void> returned = task.get_future();
    std::thread caller(std::move(task));
    if (returned.wait_for(guard) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within %lld s: a hang\n", what,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(guard).count()));
        std::abort();
    }
    caller.join();
    returned.get();
}

} // namespace testsupport
