/*
 * Records the samples that reach the sink and lets a test wait for them. The thread that delivers
 * a sample runs DoRenderSample, which may sleep or wait at the gate, then stores an Arrival and
 * wakes the waiters. Once HoldSamples has been called, it also puts a reference into a ring, which
 * the releaser thread empties as the hold times run out. lock_ guards the record and the ring;
 * changed_ serves both the waiting tests and the releaser, hence notify_all.
 */
#include "dshow/core/support/TestSink.h"

#include <cstring>

namespace dshow::test {

TestSink::TestSink(std::vector<MediaType> accepted) : RendererFilter(CLSID_TestSink), accepted_(std::move(accepted))
{
    arrivals_.reserve(100000);
}

TestSink::~TestSink()
{
    if (releaser_.joinable()) {
        {
            std::lock_guard lock(lock_);
            quit_ = true;
        }
        changed_.notify_all();
        releaser_.join();
    }
    ReleaseAllHeld();
}

// Call this at most once per sink: assigning to a std::thread that is still joinable terminates
// the process.
void TestSink::HoldSamples(std::chrono::milliseconds holdFor)
{
    holdFor_ = holdFor;
    releaser_ = std::thread([this] { ReleaseHeldSamples(); });
}

HRESULT TestSink::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    const MediaType offered(type);
    for (const MediaType& accepted : accepted_)
        if (accepted == offered)
            return S_OK;
    return S_FALSE;
}

HRESULT TestSink::AllocatorRequirements(ALLOCATOR_PROPERTIES& props)
{
    if (!required_)
        return E_NOTIMPL;
    props = *required_;
    return S_OK;
}

HRESULT TestSink::DoRenderSample(IMediaSample* sample)
{
    // A refused sample is neither recorded nor counted, and inside_ is not set for it.
    if (HRESULT hr = failure_.load(); FAILED(hr))
        return hr;
    const auto delay = sleep_.load();
    {
        std::lock_guard lock(lock_);
        inside_ = true;
        sleepingInside_ = delay.count() > 0;
    }
    changed_.notify_all();
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    WaitWhileShut();

    Arrival arrival{};
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    arrival.length = sample->GetActualDataLength();
    if (arrival.length >= static_cast<LONG>(sizeof arrival.frame))
        std::memcpy(&arrival.frame, data, sizeof arrival.frame);
    arrival.timed = SUCCEEDED(sample->GetTime(&arrival.start, &arrival.end));
    arrival.discontinuity = sample->IsDiscontinuity() == S_OK;
    {
        std::lock_guard lock(lock_);
        // Beyond the reserved capacity nothing more is recorded, but count_ goes on, so Count()
        // can exceed Arrivals().size().
        if (arrivals_.size() < arrivals_.capacity())
            arrivals_.push_back(arrival);
        ++count_;
        // When the ring is full the sample passes without being held. With heldFirst_ 62 and
        // heldCount_ 3 the new slot is 65 % 64 = 1.
        if (holdFor_.count() > 0 && heldCount_ < held_.size()) {
            sample->AddRef();
            held_[(heldFirst_ + heldCount_++) % held_.size()] = {sample, std::chrono::steady_clock::now() + holdFor_};
        }
        inside_ = false;
        sleepingInside_ = false;
    }
    changed_.notify_all();
    return S_OK;
}

void TestSink::OnStop()
{
    RendererFilter::OnStop();
    ReleaseAllHeld();
}

void TestSink::ReleaseHeldSamples()
{
    std::unique_lock lock(lock_);
    while (!quit_) {
        if (heldCount_ == 0) {
            changed_.wait(lock);
            continue;
        }
        const Held oldest = held_[heldFirst_];
        if (changed_.wait_until(lock, oldest.releaseAt, [&] { return quit_; }))
            break;
        // The wait gives up the lock, so ReleaseAllHeld may have emptied the ring in the meantime;
        // the front entry is compared again before its reference is dropped.
        if (heldCount_ == 0 || held_[heldFirst_].sample != oldest.sample)
            continue;
        heldFirst_ = (heldFirst_ + 1) % held_.size();
        --heldCount_;
        // The entry has already left the ring, so ReleaseAllHeld cannot release it a second time,
        // and arriving samples need not wait for Release.
        lock.unlock();
        oldest.sample->Release();
        lock.lock();
    }
}

void TestSink::ReleaseAllHeld()
{
    std::lock_guard lock(lock_);
    for (; heldCount_ > 0; --heldCount_, heldFirst_ = (heldFirst_ + 1) % held_.size())
        held_[heldFirst_].sample->Release();
}

std::vector<Arrival> TestSink::Arrivals() const
{
    std::lock_guard lock(lock_);
    return arrivals_;
}

std::size_t TestSink::Count() const
{
    std::lock_guard lock(lock_);
    return count_;
}

bool TestSink::WaitUntilInsideReceive(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return inside_.load(); });
}

bool TestSink::WaitUntilSleepingInReceive(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return sleepingInside_; });
}

bool TestSink::WaitForCount(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
}

} // namespace dshow::test
