/*
 * Captures and delivers frames on one streaming thread for each connected pin while its filter is
 * active. Active starts the thread under the Pause command; RunningChanged and Inactive change
 * command_ under threadLock_ and wake the thread through commandChanged_, while StopWaiting frees
 * it from a blocking FillFrame. StreamLoop takes a buffer, has it filled, stamps and delivers it,
 * and counters_ records the outcome. gap_, lent_ and capturedAt_ belong to the streaming thread
 * and so need no lock.
 */
#include "dshow/core/LiveSourcePin.h"

#include "dshow/core/Errors.h"

#include <algorithm>
#include <utility>

namespace dshow {

namespace {
constexpr LONG kDefaultBuffers = 4;
}

LiveSourcePin::LiveSourcePin(BaseFilter& filter, std::u16string name, std::optional<GUID> category)
    : OutputPin(filter, std::move(name), category)
{
}

// The filter stops streaming before its pins go (LiveSource does), while FillFrame can still run.
LiveSourcePin::~LiveSourcePin() = default;

HRESULT LiveSourcePin::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv && riid == IID_IAMDroppedFrames) {
        *ppv = static_cast<IAMDroppedFrames*>(this);
        AddRef();
        return S_OK;
    }
    if (ppv && riid == IID_IDropReport) {
        *ppv = static_cast<IDropReport*>(this);
        AddRef();
        return S_OK;
    }
    return OutputPin::QueryInterface(riid, ppv);
}

void LiveSourcePin::FramesDroppedDownstream(LONG frames) { counters_.CountDroppedDownstream(frames); }

HRESULT LiveSourcePin::GetNumDropped(LONG* dropped) { return counters_.GetNumDropped(dropped); }

HRESULT LiveSourcePin::GetNumNotDropped(LONG* notDropped) { return counters_.GetNumNotDropped(notDropped); }

HRESULT LiveSourcePin::GetDroppedInfo(LONG size, LONG* frames, LONG* copied)
{
    return counters_.GetDroppedInfo(size, frames, copied);
}

HRESULT LiveSourcePin::GetAverageFrameSize(LONG* averageSize) { return counters_.GetAverageFrameSize(averageSize); }

HRESULT LiveSourcePin::Active()
{
    if (HRESULT hr = OutputPin::Active(); FAILED(hr))
        return hr;
    // Without a receiver no thread starts, and StopThread then finds nothing to join.
    if (!IsConnected())
        return S_OK;
    counters_.Reset();
    {
        // Set before the thread exists: the Exit left by the last run would make a new thread
        // leave at once.
        std::lock_guard lock(threadLock_);
        command_ = Command::Pause;
        ended_ = false;
    }
    thread_ = std::thread([this] { StreamLoop(); });
    return S_OK;
}

void LiveSourcePin::Inactive()
{
    // The thread is joined first, so no GetDeliveryBuffer or Deliver of this pin is in progress
    // when the base goes inactive.
    StopThread();
    OutputPin::Inactive();
}

void LiveSourcePin::RunningChanged(bool running)
{
    {
        std::lock_guard lock(threadLock_);
        // Exit stays: overwriting it before the thread has seen it would leave StopThread waiting
        // in join.
        if (command_ == Command::Exit)
            return;
        command_ = running ? Command::Run : Command::Pause;
    }
    commandChanged_.notify_all();
    if (!running)
        StopWaiting();
}

void LiveSourcePin::StopThread()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(threadLock_);
        command_ = Command::Exit;
    }
    commandChanged_.notify_all();
    StopWaiting();
    thread_.join();
}

bool LiveSourcePin::WaitUntilRunning()
{
    std::unique_lock lock(threadLock_);
    // ended_ holds the thread back even under Run, and only Active clears it, so pausing and
    // running again does not resume a stream that ended.
    commandChanged_.wait(lock, [&] { return command_ == Command::Exit || (command_ == Command::Run && !ended_); });
    return command_ != Command::Exit;
}

bool LiveSourcePin::StillRunning()
{
    std::lock_guard lock(threadLock_);
    return command_ == Command::Run;
}

void LiveSourcePin::EndStreaming()
{
    std::lock_guard lock(threadLock_);
    ended_ = true;
}

void LiveSourcePin::Fail(HRESULT hr)
{
    EndStreaming();
    Filter().NotifyError(hr);
}

void LiveSourcePin::CountDropped(LONG frames)
{
    counters_.CountDropped(frames);
    gap_ = true;
}

void LiveSourcePin::LendSample(ComPtr<IMediaSample> sample) { lent_ = std::move(sample); }

void LiveSourcePin::StreamLoop()
{
    gap_ = true;
    while (WaitUntilRunning()) {
        ComPtr<IMediaSample> sample;
        const HRESULT got = GetDeliveryBuffer(sample.Put(), AM_GBF_NOWAIT);
        if (FAILED(got) && got != VFW_E_TIMEOUT) {
            Fail(got);
            continue;
        }
        BYTE* buffer = nullptr;
        LONG capacity = 0;
        if (sample) {
            sample->GetPointer(&buffer);
            capacity = sample->GetSize();
        }
        LONG length = 0;
        capturedAt_.reset();
        const HRESULT filled = FillFrame(buffer, capacity, &length);
        // Emptied by the exchange so that the next frame cannot send it again, and taken before
        // the result is checked so that a failed fill releases it too.
        if (ComPtr<IMediaSample> lent = std::exchange(lent_, nullptr)) {
            sample = std::move(lent);
            capacity = sample->GetSize();
        }
        if (FAILED(filled)) {
            Fail(filled);
            continue;
        }
        if (filled == S_FALSE)
            continue;
        if (!StillRunning()) {
            gap_ = true; // the frame came as the filter paused
            continue;
        }
        // Tested after StillRunning, so a frame that came with the pause is not counted as
        // dropped.
        if (!sample) {
            CountDropped(1);
            continue;
        }

        REFERENCE_TIME start = 0;
        if (Filter().StreamTime(&start)) {
            // Only a difference on the steady clock is used, so the two clocks need no common
            // origin: captured 30 ms ago at stream time 50,000,000 gives a start of 49,700,000.
            if (capturedAt_)
                start -= std::chrono::duration_cast<std::chrono::duration<REFERENCE_TIME, std::ratio<1, UNITS>>>(
                             std::chrono::steady_clock::now() - *capturedAt_)
                             .count();
            REFERENCE_TIME end = start + FrameDuration(length);
            sample->SetTime(&start, &end);
        }
        sample->SetActualDataLength(std::clamp<LONG>(length, 0, capacity));
        sample->SetSyncPoint(TRUE);
        // Marks only the first sample after a gap; the exchange clears the flag.
        sample->SetDiscontinuity(std::exchange(gap_, false) ? TRUE : FALSE);
        counters_.BeginDelivery(length);
        const HRESULT delivered = Deliver(sample.Get());
        sample = nullptr;
        if (SUCCEEDED(delivered) && delivered != S_FALSE) {
            counters_.EndDelivery(DroppedFrames::Outcome::Delivered);
            continue;
        }
        gap_ = true;
        // S_FALSE: the stream ended downstream (the capture's file was ended, or a filter
        // stopped as the graph stops, downstream first), and the frame came after that end.
        // A stopped receiver takes frames again once it runs; otherwise streaming ends
        // quietly for this run.
        if (delivered == S_FALSE) {
            counters_.EndDelivery(DroppedFrames::Outcome::Uncounted);
            if (!ReceiverStopped())
                EndStreaming();
            continue;
        }
        // A running receiver failed: the frame is lost and streaming ends. The graph learns
        // of it here whoever failed, so that an end of streaming never goes untold.
        counters_.EndDelivery(DroppedFrames::Outcome::Dropped);
        Fail(delivered);
    }
}

REFERENCE_TIME LiveSourcePin::FrameDuration(LONG length) const
{
    const MediaType& type = ConnectionType();
    if (const REFERENCE_TIME interval = FrameIntervalOf(type.Get()))
        return interval;
    // The byte count is widened before the product, which would overflow 32 bits: 3,528 bytes at
    // 176,400 bytes a second are 35,280,000,000 / 176,400 = 200,000 units, or 20 ms.
    if (const WAVEFORMATEX* wave = type.WaveFormat(); wave && wave->nAvgBytesPerSec)
        return static_cast<REFERENCE_TIME>(length) * UNITS / wave->nAvgBytesPerSec;
    return 0;
}

HRESULT LiveSourcePin::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    props.cBuffers = std::max(props.cBuffers, kDefaultBuffers);
    return S_OK;
}

} // namespace dshow
