/*
 * Takes media from the output pin at the other end: ReceiveConnection settles the type, then
 * Receive and EndOfStream pass the stream on to OnReceive and OnEndOfStream, through a SampleQueue
 * if QueueSamples set one up. Connecting runs under the filter's control lock, the stream under
 * streaming_. Active starts the queue before it lets samples in, and Inactive shuts samples out
 * before it stops the queue.
 */
#include "dshow/core/InputPin.h"

#include "dshow/core/Errors.h"

namespace dshow {

InputPin::InputPin(BaseFilter& filter, std::u16string name, std::optional<GUID> category)
    : BasePin(filter, std::move(name), PINDIR_INPUT, category)
{
}

HRESULT InputPin::QueryInterface(REFIID riid, void** ppv)
{
    // The cast gives the address of the IMemInputPin part, which need not equal this.
    if (ppv && riid == IID_IMemInputPin) {
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return BasePin::QueryInterface(riid, ppv);
}

// The output side starts a connection; an input pin joins one through ReceiveConnection.
HRESULT InputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt)
        return E_POINTER;
    std::lock_guard lock(Filter().ControlLock());
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION direction;
    if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    // S_FALSE is a refusal too, which FAILED would let through.
    if (CheckMediaType(*mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Set first, so CompleteConnect runs on a pin that has its peer and type; a failure there
    // takes both back.
    SetConnection(connector, mt);
    if (HRESULT hr = CompleteConnect(connector); FAILED(hr)) {
        BreakConnect();
        SetConnection(nullptr, nullptr);
        return hr;
    }
    return S_OK;
}

HRESULT InputPin::EndOfStream()
{
    std::lock_guard lock(streaming_);
    if (!active_)
        return VFW_E_WRONG_STATE;
    if (flushing_)
        return S_FALSE;
    return queue_ ? queue_->PushEndOfStream() : OnEndOfStream();
}

HRESULT InputPin::BeginFlush()
{
    // Set without streaming_, because Receive holds that lock while a sample is handled and a
    // flush must not wait for it.
    flushing_ = true;
    if (queue_)
        queue_->Discard();
    return S_OK;
}

HRESULT InputPin::EndFlush()
{
    flushing_ = false;
    return S_OK;
}

HRESULT InputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    *allocator = nullptr;
    return VFW_E_NO_ALLOCATOR;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    std::lock_guard lock(Filter().ControlLock());
    allocator_ = allocator;
    readOnly_.store(readOnly != FALSE);
    return S_OK;
}

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    return props ? E_NOTIMPL : E_POINTER;
}

HRESULT InputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    std::lock_guard lock(streaming_);
    if (!active_)
        return VFW_E_WRONG_STATE;
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (flushing_)
        return S_FALSE;
    return PassSample(sample);
}

HRESULT InputPin::ReceiveCanBlock() { return S_FALSE; }

bool InputPin::IsActive() const
{
    std::lock_guard lock(streaming_);
    return active_;
}

HRESULT InputPin::Active()
{
    if (queue_ && IsConnected()) {
        const MediaType& type = ConnectionType();
        // Done before streaming_ is taken, as the search for the drop report calls other filters;
        // on failure active_ is left as it was.
        const HRESULT hr = queue_->Start(SampleQueue::CapacityFor(type), type->bTemporalCompression != FALSE,
                                         FindUpstreamDropReport(*this));
        if (FAILED(hr))
            return hr;
    }
    std::lock_guard lock(streaming_);
    active_ = true;
    flushing_ = false;
    return S_OK;
}

void InputPin::Inactive()
{
    {
        // Waits for a sample still inside Receive; later ones get VFW_E_WRONG_STATE.
        std::lock_guard lock(streaming_);
        active_ = false;
    }
    if (queue_)
        queue_->Stop();
}

void InputPin::QueueSamples()
{
    // The handlers capture this, so the queue must not outlive the pin.
    queue_ = std::make_unique<SampleQueue>(SampleQueue::Consumer{
        [this](IMediaSample* sample) { return OnReceive(sample); }, [this] { return OnEndOfStream(); }});
}

void InputPin::CloseQueue()
{
    if (queue_)
        queue_->Close();
}

void InputPin::DrainQueue(SampleQueue::Deadline deadline)
{
    if (queue_)
        queue_->Drain(deadline);
}

HRESULT InputPin::OnEndOfStream() { return S_OK; }

HRESULT InputPin::PassSample(IMediaSample* sample) { return queue_ ? queue_->Push(sample) : OnReceive(sample); }

void InputPin::BreakConnect()
{
    allocator_ = nullptr;
    readOnly_.store(false);
}

} // namespace dshow
