/*
 * Decouples a source from a slow consumer: Push copies samples into a ring of bytes and returns
 * without waiting for the consumer, while one worker thread lends them to it in order. A second
 * ring, entries_, records where each sample lies; lock_ guards both, and changed_ wakes the worker
 * and Drain. Samples that do not fit are dropped and reported, and the consumer's first failure is
 * kept and returned to later pushes. Start must come before pushing; Stop joins the worker and
 * frees the memory.
 */
#include "dshow/core/SampleQueue.h"

#include "dshow/core/Errors.h"
#include "dshow/core/OutputPin.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dshow {
namespace {

constexpr std::size_t kMinCapacity = std::size_t{1} << 20;
constexpr std::size_t kMaxCapacity = std::size_t{256} << 20;
// Samples waiting at most; one entry more is kept for an end of stream.
constexpr std::size_t kMaxSamples = 1024;
// A stream whose type gives no rate is taken to be video at this rate.
constexpr std::uint64_t kAssumedSamplesPerSecond = 30;

} // namespace

SampleQueue::SampleQueue(Consumer consumer) : consumer_(std::move(consumer)) {}

SampleQueue::~SampleQueue() { Stop(); }

// Sizes the ring for about one second of data within the two limits. Samples of 614400 bytes at an
// interval of 400000 units (25 a second) give 15360000 bytes; sound at 192000 bytes a second is
// raised to the minimum of 1048576.
std::size_t SampleQueue::CapacityFor(const MediaType& type)
{
    std::uint64_t perSecond = 0;
    const auto sampleSize = static_cast<std::uint64_t>(std::max<LONG>(SampleSizeOf(type), 0));
    if (const WAVEFORMATEX* wave = type.WaveFormat())
        perSecond = wave->nAvgBytesPerSec;
    else if (const REFERENCE_TIME interval = FrameIntervalOf(type.Get()); interval > 0)
        perSecond = sampleSize * UNITS / static_cast<std::uint64_t>(interval);
    else
        perSecond = sampleSize * kAssumedSamplesPerSecond;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(perSecond, kMinCapacity, kMaxCapacity));
}

HRESULT SampleQueue::Start(std::size_t capacity, bool temporal, ComPtr<IDropReport> report)
{
    Stop();
    // Allocated before any state is set, so on failure the queue simply stays stopped and closed.
    std::unique_ptr<BYTE[]> memory(new (std::nothrow) BYTE[capacity]);
    if (!memory)
        return E_OUTOFMEMORY;
    report_ = std::move(report);
    temporal_ = temporal;
    {
        std::lock_guard lock(lock_);
        memory_ = std::move(memory);
        capacity_ = capacity;
        head_ = tail_ = used_ = 0;
        entries_.assign(kMaxSamples + 1, Entry{});
        first_ = count_ = 0;
        busy_ = stopping_ = gap_ = false;
        closed_ = false;
        failure_ = S_OK;
    }
    worker_ = std::thread([this] { Work(); });
    return S_OK;
}

// Finds one unbroken stretch for a sample; the caller holds lock_. With capacity 100, head 30 and
// tail 90, a length of 20 does not fit in the last 10 bytes and goes to offset 0. It reserves 30,
// the 10 skipped bytes included, so PopFront gives those back with it.
std::optional<std::size_t> SampleQueue::Reserve(std::size_t length, std::size_t& reserved) const
{
    if (length > capacity_)
        return std::nullopt;
    if (used_ == 0 || tail_ > head_) {
        // Free: from the tail to the end, and from the start to the head.
        if (capacity_ - tail_ >= length) {
            reserved = length;
            return tail_;
        }
        if (head_ >= length) {
            reserved = capacity_ - tail_ + length;
            return 0;
        }
        return std::nullopt;
    }
    // Wrapped: free from the tail to the head.
    if (head_ - tail_ >= length) {
        reserved = length;
        return tail_;
    }
    return std::nullopt;
}

void SampleQueue::Append(const Entry& entry)
{
    entries_[(first_ + count_) % entries_.size()] = entry;
    ++count_;
    used_ += entry.reserved;
    tail_ = entry.offset + entry.length;
}

// While nothing is in use, head and tail are at the start of the memory.
void SampleQueue::PopFront()
{
    const Entry& entry = entries_[first_];
    used_ -= entry.reserved;
    // An entry that reserved nothing, such as an end of stream, leaves the head where it is.
    if (used_ == 0)
        head_ = tail_ = 0;
    else if (entry.reserved)
        head_ = entry.offset + entry.length;
    first_ = (first_ + 1) % entries_.size();
    --count_;
}

HRESULT SampleQueue::Push(IMediaSample* sample)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_POINTER;
    const auto length = static_cast<std::size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    Entry entry;
    entry.properties = SampleProperties::Of(*sample);
    bool queued = false;
    {
        std::lock_guard lock(lock_);
        if (failure_ != S_OK)
            return failure_;
        if (closed_)
            return S_FALSE;
        // After a drop in a temporal stream, samples that are not sync points are dropped too,
        // even if there is room, because they may build on the lost one.
        const bool dependsOnDropped = gap_ && temporal_ && !entry.properties.syncPoint;
        std::optional<std::size_t> offset;
        // Stopping at kMaxSamples leaves the last entry free for PushEndOfStream.
        if (!dependsOnDropped && count_ < kMaxSamples)
            offset = Reserve(length, entry.reserved);
        if (offset) {
            entry.offset = *offset;
            entry.length = length;
            entry.properties.discontinuity = entry.properties.discontinuity || std::exchange(gap_, false);
            if (length)
                std::memcpy(memory_.get() + entry.offset, data, length);
            Append(entry);
            queued = true;
        } else {
            gap_ = true;
        }
    }
    // Waking and reporting happen outside the lock, so the report may call into other code without
    // holding up the queue. A drop still returns S_OK: the source is to carry on.
    if (queued)
        changed_.notify_all();
    else
        ReportDropped(1);
    return S_OK;
}

HRESULT SampleQueue::PushEndOfStream()
{
    {
        std::lock_guard lock(lock_);
        if (failure_ != S_OK)
            return failure_;
        if (closed_)
            return S_FALSE;
        // An end of stream right behind another adds nothing; otherwise the spare entry
        // always has room for it.
        if (count_ > 0 && entries_[(first_ + count_ - 1) % entries_.size()].endOfStream)
            return S_OK;
        Entry entry;
        entry.endOfStream = true;
        // With this offset and a length of 0, Append leaves the tail unchanged.
        entry.offset = tail_;
        Append(entry);
    }
    changed_.notify_all();
    return S_OK;
}

void SampleQueue::Work()
{
    LentSample lent;
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || count_ > 0; });
        if (stopping_)
            return;
        // The entry stays in the ring during the call, so Push cannot reuse its bytes while the
        // consumer reads them. busy_ tells RemoveWaiting to spare it.
        const Entry entry = entries_[first_];
        busy_ = true;
        lock.unlock();
        HRESULT hr = S_OK;
        if (entry.endOfStream) {
            hr = consumer_.endOfStream();
        } else {
            lent.Show(memory_.get() + entry.offset, static_cast<LONG>(entry.length), entry.properties);
            hr = consumer_.sample(&lent);
        }
        lock.lock();
        busy_ = false;
        // Popped before the failure is handled, so RemoveWaiting then empties the whole queue. A
        // failure with three samples waiting reports four.
        PopFront();
        LONG abandoned = 0;
        if (FAILED(hr) && failure_ == S_OK) {
            failure_ = hr;
            // The sample the consumer failed on did not get where it was going either.
            abandoned = RemoveWaiting() + (entry.endOfStream ? 0 : 1);
            // Holds Drain back until the report has been made, although the queue is already
            // empty.
            reporting_ = abandoned > 0;
        }
        if (abandoned) {
            lock.unlock();
            ReportDropped(abandoned);
            lock.lock();
            reporting_ = false;
        }
        changed_.notify_all();
    }
}

// Drops entries from the back, all but the one in work, and returns how many were samples; the
// caller holds lock_. Used bytes and tail are then rebuilt from the entry that is left.
LONG SampleQueue::RemoveWaiting()
{
    LONG samples = 0;
    const std::size_t keep = busy_ ? 1 : 0;
    while (count_ > keep) {
        const std::size_t last = (first_ + count_ - 1) % entries_.size();
        if (!entries_[last].endOfStream)
            ++samples;
        --count_;
    }
    // What is left is the entry in work, if any.
    used_ = count_ ? entries_[first_].reserved : 0;
    if (used_ == 0)
        head_ = tail_ = 0;
    else
        tail_ = entries_[first_].offset + entries_[first_].length;
    return samples;
}

void SampleQueue::ReportDropped(LONG samples)
{
    if (report_)
        report_->FramesDroppedDownstream(samples);
}

void SampleQueue::Discard()
{
    // Unlike Drain and Stop, this reports nothing as dropped.
    std::lock_guard lock(lock_);
    RemoveWaiting();
}

void SampleQueue::Close()
{
    std::lock_guard lock(lock_);
    closed_ = true;
}

void SampleQueue::Drain(Deadline deadline)
{
    std::unique_lock lock(lock_);
    closed_ = true;
    // The entry in work still counts in count_, so an empty queue also means that the consumer has
    // returned.
    const auto drained = [&] { return (count_ == 0 && !reporting_) || stopping_; };
    if (deadline == Deadline::max()) {
        changed_.wait(lock, drained);
        return;
    }
    if (changed_.wait_until(lock, deadline, drained))
        return;
    // Out of time: what waits is let go of and counted; the sample in work is finished.
    const LONG abandoned = RemoveWaiting();
    // Released for the report, then taken again to wait, now without a deadline, for the sample in
    // work.
    lock.unlock();
    ReportDropped(abandoned);
    lock.lock();
    changed_.wait(lock, drained);
}

void SampleQueue::Stop()
{
    LONG abandoned = 0;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
        // Set under the lock so the worker cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
        abandoned = RemoveWaiting();
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    ReportDropped(abandoned);
    // The report holds the source's pin, and with it the filter and its device.
    report_ = nullptr;
    std::lock_guard lock(lock_);
    count_ = 0;
    head_ = tail_ = used_ = 0;
    memory_.reset();
    capacity_ = 0;
}

} // namespace dshow
