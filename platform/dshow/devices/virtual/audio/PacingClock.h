#pragma once
// The monotonic clock a real-time source schedules against. Waiting is to an absolute
// deadline, so late wake-ups never add up to drift; Stop ends a wait early.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dshow {

class PacingClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~PacingClock() = default;
    virtual TimePoint Now() = 0;
    // False when stopped before (or while) waiting.
    virtual bool WaitUntil(TimePoint deadline) = 0;
    virtual void Stop() = 0;
    virtual void Restart() = 0;
};

class SteadyPacingClock : public PacingClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(TimePoint deadline) override
    {
        std::unique_lock lock(mutex_);
        return !stopped_.wait_until(lock, deadline, [&] { return stopping_; });
    }
    void Stop() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
    }
    void Restart() override
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

}  // namespace dshow
