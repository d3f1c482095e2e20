/*
 * Drives a connection from the upstream side, then carries samples across it. Connect feeds
 * candidate types one at a time to AttemptConnection, which records the type, asks the receiver,
 * and lets CompleteConnect obtain the receiver's IMemInputPin and agree on a pool; a failed step
 * undoes the earlier ones, so the next candidate starts from an unconnected pin. Connecting only
 * sets the pool's sizes, and Active commits it. Deliver and GetDeliveryBuffer rely on receiver_
 * and pool_, which CompleteConnect sets and BreakConnect drops.
 */
#include "dshow/core/OutputPin.h"

#include "dshow/core/Errors.h"
#include "dshow/core/InputPin.h"
#include "dshow/core/MediaTypeEnumerator.h"

#include <algorithm>

namespace dshow {

OutputPin::OutputPin(BaseFilter& filter, std::u16string name, std::optional<GUID> category)
    : BasePin(filter, std::move(name), PINDIR_OUTPUT, category)
{
}

HRESULT OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt)
{
    if (!receiver)
        return E_POINTER;
    std::lock_guard lock(Filter().ControlLock());
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION direction;
    if (FAILED(receiver->QueryDirection(&direction)) || direction != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    ComPtr<IPin> receiverPeer;
    if (receiver->ConnectedTo(receiverPeer.Put()) == S_OK)
        return VFW_E_ALREADY_CONNECTED;

    // The result of this single attempt goes back unchanged, so the caller learns why the type
    // failed; the search below answers VFW_E_NO_ACCEPTABLE_TYPES whatever the separate failures
    // were.
    if (mt && !IsPartialType(*mt))
        return AttemptConnection(receiver, *mt);

    ComPtr<IEnumMediaTypes> theirs;
    // TryTypesOf ends an unsuccessful search with S_FALSE, which SUCCEEDED would let through,
    // hence the comparison with S_OK.
    if (SUCCEEDED(receiver->EnumMediaTypes(theirs.Put())) && TryTypesOf(theirs.Get(), receiver, mt) == S_OK)
        return S_OK;
    auto ours = MakeComObject<MediaTypeEnumerator>(OfferedTypes());
    if (TryTypesOf(ours.Get(), receiver, mt) == S_OK)
        return S_OK;
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::TryTypesOf(IEnumMediaTypes* types, IPin* receiver, const AM_MEDIA_TYPE* partial)
{
    AM_MEDIA_TYPE* candidate = nullptr;
    while (types->Next(1, &candidate, nullptr) == S_OK) {
        // The partial type is matched first, so the receiver is not asked about candidates the
        // caller has ruled out.
        const bool connected =
            MatchesPartialType(*candidate, partial) && SUCCEEDED(AttemptConnection(receiver, *candidate));
        // Each record from Next belongs to this loop and is freed on both outcomes, which is why
        // the result is kept in a variable before returning.
        DeleteMediaTypeRecord(candidate);
        if (connected)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT OutputPin::AttemptConnection(IPin* receiver, const AM_MEDIA_TYPE& type)
{
    if (CheckMediaType(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Recorded before the receiver is asked, because CompleteConnect reads the type back through
    // ConnectionType.
    SetConnection(receiver, &type);
    if (HRESULT hr = receiver->ReceiveConnection(this, &type); FAILED(hr)) {
        SetConnection(nullptr, nullptr);
        return hr;
    }
    if (HRESULT hr = CompleteConnect(receiver); FAILED(hr)) {
        // The receiver has already accepted at this point, so it must be told to let go.
        // BreakConnect is needed too, since CompleteConnect sets receiver_ before most of the
        // steps that can fail.
        receiver->Disconnect();
        BreakConnect();
        SetConnection(nullptr, nullptr);
        return hr;
    }
    return S_OK;
}

HRESULT OutputPin::CompleteConnect(IPin* peer)
{
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, receiver_.PutVoid())))
        return VFW_E_NO_INTERFACE;
    if (!OwnsBufferPool())
        return S_OK;
    ALLOCATOR_PROPERTIES props{};
    // Anything but S_OK counts as no requirements, and the reset discards whatever the call may
    // have written.
    if (receiver_->GetAllocatorRequirements(&props) != S_OK)
        props = ALLOCATOR_PROPERTIES{};
    // The larger size wins: a receiver asking for 4096 bytes and a type with samples of 614400
    // bytes give 614400.
    props.cbBuffer = std::max(props.cbBuffer, SampleSizeOf(ConnectionType()));
    if (HRESULT hr = DecideBufferSize(props); FAILED(hr))
        return hr;
    // Reached with cbBuffer 0 when the receiver, the type and DecideBufferSize all leave the size
    // open.
    if (props.cBuffers <= 0 || props.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    auto pool = MakeComObject<MemAllocator>();
    ALLOCATOR_PROPERTIES actual{};
    if (HRESULT hr = pool->SetProperties(&props, &actual); FAILED(hr))
        return hr;
    if (HRESULT hr = receiver_->NotifyAllocator(pool.Get(), FALSE); FAILED(hr))
        return hr;
    // Kept only once the receiver has taken it, so a refusal leaves pool_ as it was.
    pool_ = pool;
    return S_OK;
}

void OutputPin::BreakConnect()
{
    receiver_ = nullptr;
    pool_ = nullptr;
}

// Connections are proposed, and stream ends and flushes sent, from output to input, so this side
// refuses to receive them.
HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT OutputPin::EndOfStream() { return E_UNEXPECTED; }

HRESULT OutputPin::BeginFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT OutputPin::GetDeliveryBuffer(IMediaSample** sample, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    if (!pool_) {
        *sample = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    return pool_->GetBuffer(sample, nullptr, nullptr, flags);
}

HRESULT OutputPin::Deliver(IMediaSample* sample)
{
    if (!receiver_)
        return VFW_E_NOT_CONNECTED;
    const HRESULT hr = PassSample(sample);
    // A receiver that stopped before this pin's filter ends the stream here: the graph is
    // stopping, and what it refuses then is no failure of the stream.
    return FAILED(hr) && ReceiverStopped() ? S_FALSE : hr;
}

HRESULT OutputPin::PassSample(IMediaSample* sample) { return receiver_->Receive(sample); }

HRESULT OutputPin::DeliverEndOfStream()
{
    IPin* peer = Peer();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

bool OutputPin::ReceiverStopped() const
{
    IPin* peer = Peer();
    // The platform's own input pins say whether they take samples: a file writer that is
    // stopping still takes the end of its file, and a failure then is a failure.
    if (const auto* input = dynamic_cast<const InputPin*>(peer))
        return !input->IsActive();
    PIN_INFO info{};
    if (!peer || FAILED(peer->QueryPinInfo(&info)) || !info.pFilter)
        return false;
    // Starts as running, so a GetState that writes nothing does not count as stopped. The zero
    // timeout keeps the streaming thread from waiting for a state change.
    FILTER_STATE state = State_Running;
    info.pFilter->GetState(0, &state);
    // QueryPinInfo hands over a reference to the filter along with the pointer.
    info.pFilter->Release();
    return state == State_Stopped;
}

HRESULT OutputPin::Active() { return pool_ ? pool_->Commit() : S_OK; }

void OutputPin::Inactive()
{
    if (pool_)
        pool_->Decommit();
}

HRESULT OutputPin::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    props.cBuffers = std::max<LONG>(props.cBuffers, 1);
    return S_OK;
}

bool OutputPin::OwnsBufferPool() const { return true; }

// A result of 0 means the type tells no size; CompleteConnect then relies on the receiver or on
// DecideBufferSize.
LONG SampleSizeOf(const MediaType& type)
{
    if (type->lSampleSize > 0)
        return static_cast<LONG>(type->lSampleSize);
    if (const BITMAPINFOHEADER* header = type.VideoBitmapHeader())
        return static_cast<LONG>(header->biSizeImage);
    return 0;
}

} // namespace dshow
