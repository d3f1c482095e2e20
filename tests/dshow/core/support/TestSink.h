// A recording test sink: accepts the types it is given and records every sample that
// arrives (frame number, time stamps, length). It can be slow in three ways: sleeping
// inside Receive, staying inside Receive while its gate is shut, or holding on to each
// sample for a while on a thread of its own (as a renderer does that hands frames to a
// window), which keeps buffers of the upstream pool busy.
#pragma once

#include "dshow/core/RendererFilter.h"
#include "dshow/core/support/ReceiveGate.h"
#include "support/Patience.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dshow::test {

inline constexpr CLSID CLSID_TestSink = MakeGuid("5A1D0C11-7E57-4A11-9E00-000000000002");

struct Arrival {
    std::uint32_t frame;
    bool timed;
    REFERENCE_TIME start;
    REFERENCE_TIME end;
    LONG length;
    bool discontinuity;
};

class TestSink final : public RendererFilter, public ReceiveGate {
public:
    explicit TestSink(std::vector<MediaType> accepted);
    ~TestSink() override;

    void SleepInReceive(std::chrono::milliseconds delay) { sleep_ = delay; }
    // Every Receive from now on fails with `hr`.
    void FailReceives(HRESULT hr) { failure_ = hr; }
    // What the sink asks of the upstream pool.
    void RequireBuffers(LONG count, LONG size) { required_ = {count, size, 0, 0}; }
    // Each sample is kept this long after it arrived before it is released.
    void HoldSamples(std::chrono::milliseconds holdFor);

    std::vector<Arrival> Arrivals() const;
    std::size_t Count() const;
    // Waits until a sample is being received (inside DoRenderSample).
    bool WaitUntilInsideReceive(std::chrono::milliseconds timeout = testsupport::kHangGuard);
    // Waits until a sample is being received and the sink sleeps on it.
    bool WaitUntilSleepingInReceive(std::chrono::milliseconds timeout = testsupport::kHangGuard);
    bool InsideReceive() const { return inside_; }
    // Waits until `count` samples have arrived.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = testsupport::kHangGuard);

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OfferedTypes() override { return accepted_; }
    HRESULT AllocatorRequirements(ALLOCATOR_PROPERTIES& props) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void OnStop() override;

private:
    struct Held {
        IMediaSample* sample;
        std::chrono::steady_clock::time_point releaseAt;
    };
    void ReleaseHeldSamples();
    void ReleaseAllHeld();

    const std::vector<MediaType> accepted_;
    std::optional<ALLOCATOR_PROPERTIES> required_;
    std::atomic<std::chrono::milliseconds> sleep_{std::chrono::milliseconds(0)};
    std::atomic<bool> inside_{false};
    bool sleepingInside_ = false; // guarded by lock_
    std::atomic<HRESULT> failure_{S_OK};

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Arrival> arrivals_; // reserved up front: recording does not allocate
    std::size_t count_ = 0;

    std::chrono::milliseconds holdFor_{0};
    std::array<Held, 64> held_{};
    std::size_t heldFirst_ = 0;
    std::size_t heldCount_ = 0;
    bool quit_ = false;
    std::thread releaser_;
};

} // namespace dshow::test
