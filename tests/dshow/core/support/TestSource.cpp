/*
 * Produces numbered frames against a steady clock. FillFrame sleeps until due_, writes off the
 * frames whose time has passed, then fills the buffer with either the frame number or a replayed
 * picture. RunningChanged restarts the schedule and StopWaiting cuts the sleep short. These calls
 * and the test's own share their state under lock_.
 */
#include "dshow/core/support/TestSource.h"

#include "dshow/core/Errors.h"

#include <algorithm>
#include <cstring>

namespace dshow::test {

TestSourcePin::TestSourcePin(BaseFilter& filter, std::vector<MediaType> types, std::chrono::microseconds period,
                             std::optional<GUID> category)
    : StreamControlledPin<LiveSourcePin>(filter, u"Capture", category), types_(std::move(types)), period_(period)
{
}

std::uint32_t TestSourcePin::FramesProduced() const
{
    std::lock_guard lock(lock_);
    return produced_;
}

std::uint32_t TestSourcePin::FramesWithoutBuffer() const
{
    std::lock_guard lock(lock_);
    return withoutBuffer_;
}

std::uint32_t TestSourcePin::FramesLate() const
{
    std::lock_guard lock(lock_);
    return late_;
}

void TestSourcePin::FailAtFrame(std::uint32_t frame, HRESULT hr)
{
    std::lock_guard lock(lock_);
    failAt_ = frame;
    failure_ = hr;
}

void TestSourcePin::ReplayFrames(std::vector<std::vector<BYTE>> frames)
{
    std::lock_guard lock(lock_);
    replay_ = std::move(frames);
}

void TestSourcePin::RunningChanged(bool running)
{
    if (running) {
        std::lock_guard lock(lock_);
        // The next FillFrame sets due_ to the current time, so a pause between runs does not count
        // as lost frames. Frame numbers carry on from the previous run.
        restart_ = true;
    }
    LiveSourcePin::RunningChanged(running);
}

HRESULT TestSourcePin::FillFrame(BYTE* buffer, LONG capacity, LONG* length)
{
    std::unique_lock lock(lock_);
    if (restart_) {
        due_ = std::chrono::steady_clock::now();
        restart_ = false;
    }
    wake_.wait_until(lock, due_, [&] { return stopWaiting_; });
    // Taking the flag also clears it, so one StopWaiting ends one wait, even if it came before the
    // wait began. No frame number is used up.
    if (std::exchange(stopWaiting_, false))
        return S_FALSE;

    // Frames whose time passed while nobody waited for them are gone.
    const auto late = std::chrono::steady_clock::now() - due_;
    // With a period of 10 ms, waking 25 ms late gives missed = 2: two numbers are skipped, due_
    // moves on by 20 ms, and the frame made now is 5 ms late.
    const auto missed = static_cast<std::uint32_t>(late / period_);
    if (missed > 0) {
        produced_ += missed;
        late_ += missed;
        due_ += missed * period_;
        CountDropped(static_cast<LONG>(missed));
    }
    due_ += period_;
    const std::uint32_t frame = produced_++;
    // The test is >= because the chosen number itself may be skipped as late; each later frame
    // fails too.
    if (frame >= failAt_)
        return failure_;
    *length = 0;
    if (!buffer)
        ++withoutBuffer_;
    if (buffer && !replay_.empty()) {
        const std::vector<BYTE>& picture = replay_[frame % replay_.size()];
        if (picture.size() > static_cast<std::size_t>(capacity))
            return VFW_E_BUFFER_OVERFLOW;
        std::memcpy(buffer, picture.data(), picture.size());
        *length = static_cast<LONG>(picture.size());
    } else if (buffer && capacity >= static_cast<LONG>(sizeof frame)) {
        std::memcpy(buffer, &frame, sizeof frame);
        *length = capacity;
    }
    return S_OK;
}

void TestSourcePin::StopWaiting()
{
    {
        std::lock_guard lock(lock_);
        stopWaiting_ = true;
    }
    wake_.notify_all();
}

TestSource::TestSource(std::vector<MediaType> types, std::chrono::microseconds period, std::optional<GUID> category)
    : LiveSource(CLSID_TestSource), out_(AddPin<TestSourcePin>(*this, std::move(types), period, category))
{
}

} // namespace dshow::test
