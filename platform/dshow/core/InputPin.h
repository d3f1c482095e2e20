// An input pin: accepts connections (ReceiveConnection checks the type with
// CheckMediaType) and receives samples through IMemInputPin.
//
// Receive runs under the pin's streaming lock and only while the filter is active;
// Inactive (filter Stop) takes the same lock, so once Stop has returned no sample is
// received any more and none is in progress. A derived pin implements OnReceive and,
// if it cares, OnEndOfStream.
//
// A pin in front of work too slow for the thread that delivers (an encoder, the file
// writing) queues its samples: OnReceive and OnEndOfStream then run on the queue's worker
// thread (SampleQueue), which Inactive stops before it returns.
#pragma once

#include "dshow/core/BasePin.h"
#include "dshow/core/SampleQueue.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace dshow {

class InputPin : public BasePin, public IMemInputPin {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return BasePin::AddRef(); }
    ULONG Release() override { return BasePin::Release(); }

    // IPin
    HRESULT Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // IMemInputPin. The upstream output pin owns the pool; this pin only learns of it.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // E_NOTIMPL: no requirements. Pins that need a number or size of buffers override it.
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT Active() override;
    void Inactive() override;

    // Whether the pin takes samples: from Active until Inactive.
    bool IsActive() const;

    // The pool the upstream output pin notified, or null. Under the control lock.
    IMemAllocator* NotifiedAllocator() const { return allocator_.Get(); }
    // The samples are shared with another branch: the filter may read them but must not
    // write to them.
    bool SamplesReadOnly() const { return readOnly_.load(); }

    // Puts a queue between Receive and OnReceive; before the first start.
    void QueueSamples();
    // Refuses further samples until the next start, so that what is queued is all that
    // comes; DrainQueue also waits until the worker has passed that on, at most until the
    // deadline (see SampleQueue::Drain). Nothing to do for a pin without a queue.
    void CloseQueue();
    void DrainQueue(SampleQueue::Deadline deadline = SampleQueue::Deadline::max());

protected:
    InputPin(BaseFilter& filter, std::u16string name, std::optional<GUID> category = std::nullopt);

    // A sample arrived while the filter is active; runs under the streaming lock.
    virtual HRESULT OnReceive(IMediaSample* sample) = 0;
    virtual HRESULT OnEndOfStream();
    // The step between the state checks and OnReceive; stream control hooks in here.
    virtual HRESULT PassSample(IMediaSample* sample);

    void BreakConnect() override;

private:
    mutable std::mutex streaming_;
    bool active_ = false; // guarded by streaming_
    std::atomic<bool> flushing_{false};
    ComPtr<IMemAllocator> allocator_;
    std::atomic<bool> readOnly_{false};
    std::unique_ptr<SampleQueue> queue_;
};

} // namespace dshow
