// Real-time pacing of a virtual camera's frames against the monotonic clock: frame n is
// due at start + n * interval, so late wake-ups never add up to drift. A consumer that
// falls more than a frame behind skips the frames it missed, as a real sensor would;
// their numbers are left out and counted.
//
// Wait blocks until the next frame is due, while the device is unplugged, or until
// Interrupt; an interval of 0 paces nothing (frames as fast as they are asked for).
#pragma once

#include "dshow/core/MediaTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dshow {

class FramePacer {
public:
    struct Tick {
        std::uint32_t frame = 0;   // number of the frame that is due
        std::uint32_t skipped = 0; // frames passed over since the previous tick
    };

    void SetInterval(REFERENCE_TIME interval);
    // The next frame is frame 0, due now.
    void Restart();
    // While held (an unplugged device) no frame becomes due; releasing restarts the count
    // of time, not of frames.
    void Hold(bool held);
    // Ends the wait in progress, or else the next one.
    void Interrupt();

    // False when interrupted.
    bool Wait(Tick& tick);
    // Stops the count of time until the next Restart, and returns the frames that had
    // become due since the last tick: what a stopping source still owes its drop count.
    std::uint32_t Idle();

private:
    using Clock = std::chrono::steady_clock;

    std::mutex lock_;
    std::condition_variable changed_;
    Clock::duration interval_{};
    Clock::time_point start_ = Clock::now();
    std::uint64_t next_ = 0;  // frames are numbered from start_
    std::uint32_t base_ = 0;  // frame number at start_
    bool held_ = false;
    bool idle_ = true; // no Restart since the last Idle
    bool interrupted_ = false;
};

} // namespace dshow
