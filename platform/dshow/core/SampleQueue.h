// A bounded queue and a worker thread between the thread that delivers a stream and slow
// work on it (encoding, writing a file), so that a device's thread never waits for that
// work: a slow encoder or disk costs queue space, not frames at the device.
//
// Push copies a sample (its bytes, times and flags) into memory allocated when the queue
// starts, and returns at once; the worker hands the copies to the consumer in order, each
// lent for that one call (LentSample). Room is counted in bytes. A sample that finds no
// room is dropped whole and reported upstream as a dropped frame (IDropReport); in a
// temporally compressed stream the samples after it are dropped too up to the next sync
// point, so the consumer never gets a frame whose reference is missing. The first sample
// after a drop is marked as a discontinuity. A failure of the consumer is kept and returned
// by every later Push, so that it reaches the thread that delivers.
//
// Close ends the stream here until the next Start: further samples are refused with S_FALSE,
// which tells the sender to send no more, as after an end of stream. Drain closes and
// waits until the worker has passed on everything queued, or until a deadline: then what
// still waits is let go of (reported as dropped) and only the sample in work is finished.
// Stop closes, lets go of what is still queued (reported as dropped), returns once the
// worker has left the consumer, and lets go of the drop report.
#pragma once

#include "dshow/core/DropReport.h"
#include "dshow/core/LentSample.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dshow {

class SampleQueue {
public:
    struct Consumer {
        std::function<HRESULT(IMediaSample*)> sample;
        std::function<HRESULT()> endOfStream;
    };

    explicit SampleQueue(Consumer consumer);
    ~SampleQueue();
    SampleQueue(const SampleQueue&) = delete;
    SampleQueue& operator=(const SampleQueue&) = delete;

    // Room for about a second of a stream of this type, within sensible bounds.
    static std::size_t CapacityFor(const MediaType& type);

    // Allocates `capacity` bytes and starts the worker. `temporal`: samples that are no sync
    // point depend on earlier ones. `report` (may be empty) learns of every drop.
    HRESULT Start(std::size_t capacity, bool temporal, ComPtr<IDropReport> report);
    // S_OK once the sample is queued, and also when it was dropped for want of room.
    HRESULT Push(IMediaSample* sample);
    // Queues an end of stream behind the samples.
    HRESULT PushEndOfStream();
    // Lets go of what is queued without counting it (a flush is no loss).
    void Discard();
    void Close();
    using Deadline = std::chrono::steady_clock::time_point;
    // Returns once everything queued was consumed, or dropped and counted: what is still
    // waiting at the deadline is dropped.
    void Drain(Deadline deadline = Deadline::max());
    void Stop();

private:
    struct Entry {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::size_t reserved = 0; // length plus the unused end of the memory skipped to fit
        SampleProperties properties;
        bool endOfStream = false;
    };

    void Work();
    // Where `length` bytes fit, and how much room they take; nullopt when they do not.
    std::optional<std::size_t> Reserve(std::size_t length, std::size_t& reserved) const;
    void Append(const Entry& entry);
    void PopFront();
    // Removes every entry the worker is not working on; returns the samples among them.
    LONG RemoveWaiting();
    void ReportDropped(LONG samples);

    const Consumer consumer_;
    ComPtr<IDropReport> report_; // from Start, before any Push, to the end of Stop
    bool temporal_ = false;

    std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<BYTE[]> memory_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0; // first byte in use
    std::size_t tail_ = 0; // next byte to fill
    std::size_t used_ = 0;
    std::vector<Entry> entries_; // a ring, sized by Start
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool busy_ = false;     // the worker is passing on the first entry
    bool reporting_ = false; // the worker reports what a failure of the consumer abandoned
    bool closed_ = true;
    bool stopping_ = false;
    bool gap_ = false;      // a sample was dropped since the last one queued
    HRESULT failure_ = S_OK;
    std::thread worker_;
};

} // namespace dshow
