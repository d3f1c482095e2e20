// A gate inside a test receiver's Receive: while it is shut, a sample that reaches it stays
// there until the test opens it again, as with a receiver that does not keep up at all.
// The test sinks take it on as a base, so each is shut, opened and waited on alike.
#pragma once

#include "support/Patience.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dshow::test {

class ReceiveGate {
public:
    // From now on a Receive stays at the gate until Open.
    void Shut()
    {
        std::lock_guard lock(lock_);
        shut_ = true;
    }
    // Lets every held Receive go, even one that has not woken yet when the gate is shut again.
    void Open()
    {
        {
            std::lock_guard lock(lock_);
            shut_ = false;
            LetHeldGo();
        }
        changed_.notify_all();
    }
    // Lets the held Receive go; the gate stays shut for the next.
    void LetThrough()
    {
        {
            std::lock_guard lock(lock_);
            LetHeldGo();
        }
        changed_.notify_all();
    }
    // Waits until a Receive is held at the shut gate (one not yet let go).
    bool WaitUntilHeld(std::chrono::milliseconds timeout = testsupport::kHangGuard) const
    {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, timeout, [&] { return held_; });
    }

protected:
    // For the receiver's Receive: passes an open gate at once, waits at a shut one.
    void WaitWhileShut()
    {
        std::unique_lock lock(lock_);
        if (!shut_)
            return;
        held_ = true;
        changed_.notify_all();
        const unsigned release = releases_;
        changed_.wait(lock, [&] { return releases_ != release; });
    }

private:
    void LetHeldGo()
    {
        ++releases_;
        held_ = false;
    }

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool shut_ = false;
    bool held_ = false;
    unsigned releases_ = 0;
};

} // namespace dshow::test
