/*
 * Tells a consumer when the next frame is due and which number it carries. Wait works out the due
 * time from start_, next_ and interval_ under lock_, and sleeps on changed_ so that Hold and
 * Interrupt can wake it early. Restart begins a new count, and Idle settles what the old one still
 * owed.
 */
#include "dshow/devices/virtual/FramePacer.h"

#include <utility>

namespace dshow {

void FramePacer::SetInterval(REFERENCE_TIME interval)
{
    std::lock_guard guard(lock_);
    // REFERENCE_TIME counts units of 100 ns: 333333 becomes 33,333,300 ns.
    interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(interval * 100));
}

void FramePacer::Restart()
{
    std::lock_guard guard(lock_);
    start_ = Clock::now();
    next_ = 0;
    base_ = 0;
    idle_ = false;
}

void FramePacer::Hold(bool held)
{
    {
        std::lock_guard guard(lock_);
        if (held_ == held)
            return;
        held_ = held;
        if (!held) {
            // Time goes on from the replug; frame numbers go on from where they stopped.
            base_ += static_cast<std::uint32_t>(next_);
            // With base_ 0 and frames 0 to 89 delivered, base_ is now 90 and the next tick is
            // frame 90, due at once.
            next_ = 0;
            start_ = Clock::now();
        }
    }
    changed_.notify_all();
}

void FramePacer::Interrupt()
{
    {
        std::lock_guard guard(lock_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

bool FramePacer::Wait(Tick& tick)
{
    std::unique_lock guard(lock_);
    for (;;) {
        // Tested before held_, so that a wait on an unplugged device can be ended too. Clearing
        // the flag makes it end one wait only.
        if (interrupted_) {
            interrupted_ = false;
            return false;
        }
        if (held_) {
            changed_.wait(guard);
            continue;
        }
        if (interval_ == Clock::duration::zero())
            break;
        const Clock::time_point due = start_ + interval_ * static_cast<Clock::rep>(next_);
        const Clock::time_point now = Clock::now();
        if (now < due) {
            changed_.wait_until(guard, due);
            continue;
        }
        // Frames whose time has fully passed are skipped: deliver the one due last.
        const auto behind = static_cast<std::uint64_t>((now - due) / interval_);
        // With a 10 ms interval and next_ at 3, waking at 57 ms gives behind = 2: frames 3 and 4
        // are skipped and 5 goes out.
        tick.skipped = static_cast<std::uint32_t>(behind);
        next_ += behind;
        tick.frame = base_ + static_cast<std::uint32_t>(next_++);
        return true;
    }
    tick.skipped = 0;
    tick.frame = base_ + static_cast<std::uint32_t>(next_++);
    return true;
}

std::uint32_t FramePacer::Idle()
{
    std::lock_guard guard(lock_);
    // The exchange stands first so that idle_ is set even while held; a repeated call returns 0.
    if (std::exchange(idle_, true) || held_ || interval_ == Clock::duration::zero())
        return 0;
    const Clock::time_point due = start_ + interval_ * static_cast<Clock::rep>(next_);
    const Clock::time_point now = Clock::now();
    if (now < due)
        return 0;
    // The + 1 counts the frame at due itself.
    const auto passed = static_cast<std::uint64_t>((now - due) / interval_) + 1;
    next_ += passed;
    return static_cast<std::uint32_t>(passed);
}

} // namespace dshow
