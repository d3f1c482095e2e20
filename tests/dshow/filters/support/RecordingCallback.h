// A grabber callback that records each call: which method, the time, where the data
// lay, its length and a copy of the latest bytes.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/SampleGrabber.h"
#include "support/Patience.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace dshow::test {

// The data address is the one seen during the call: good for comparing, not for reading later,
// since the buffer may have been reused by then.
struct GrabberCall {
    LONG method; // 0 SampleCB, 1 BufferCB
    double time;
    const BYTE* data;
    LONG length;
    std::uint32_t firstWord;
};

// Both callbacks end in Record, which stores the call and wakes waiting tests. The readers return
// copies made under the same lock, so they can be used while calls are still arriving.
class RecordingCallback final : public ComObject<ISampleGrabberCB> {
public:
    HRESULT SampleCB(double time, IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        Record(0, time, data, sample->GetActualDataLength());
        return S_OK;
    }
    HRESULT BufferCB(double time, BYTE* data, LONG length) override
    {
        Record(1, time, data, length);
        return S_OK;
    }

    std::vector<GrabberCall> Calls() const
    {
        std::lock_guard lock(lock_);
        return calls_;
    }
    // Waits until `count` calls have come.
    bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout = testsupport::kHangGuard) const
    {
        std::unique_lock lock(lock_);
        // True at once if enough calls have already come, false if the time runs out first.
        return called_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }
    std::vector<BYTE> LastBytes() const
    {
        std::lock_guard lock(lock_);
        return lastBytes_;
    }

private:
    void Record(LONG method, double time, const BYTE* data, LONG length)
    {
        // Stays 0 for data shorter than four bytes, so a 0 may mean that or a real word of zero.
        std::uint32_t first = 0;
        if (length >= static_cast<LONG>(sizeof first))
            std::memcpy(&first, data, sizeof first);
        {
            std::lock_guard lock(lock_);
            calls_.push_back({method, time, data, length, first});
            lastBytes_.assign(data, data + length);
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        called_.notify_all();
    }

    mutable std::mutex lock_;
    mutable std::condition_variable called_;
    std::vector<GrabberCall> calls_;
    std::vector<BYTE> lastBytes_;
};

} // namespace dshow::test
