/*
 * Ties a filter's outputs to its input: the type an output offers and the allocator it announces
 * are read from the input when needed. The tee input looks the other way, asking the receivers
 * behind its outputs before it takes a type and sending them the end of the stream.
 */
#include "dshow/filters/PassThroughPins.h"

#include "dshow/core/Errors.h"

namespace dshow {

PassThroughOutputPin::PassThroughOutputPin(BaseFilter& filter, const InputPin& input, std::u16string name,
                                           std::optional<GUID> category)
    : OutputPin(filter, std::move(name), category), input_(input)
{
}

std::vector<MediaType> PassThroughOutputPin::OfferedTypes()
{
    if (!input_.IsConnected())
        return {};
    return {input_.ConnectionType()};
}

HRESULT PassThroughOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    // Without a connected input nothing is accepted, so the input has to be connected before this
    // output.
    return input_.IsConnected() && input_.ConnectionType() == MediaType(type) ? S_OK : S_FALSE;
}

HRESULT PassThroughOutputPin::CompleteConnect(IPin* peer)
{
    if (HRESULT hr = OutputPin::CompleteConnect(peer); FAILED(hr))
        return hr;
    IMemAllocator* pool = input_.NotifiedAllocator();
    // An input that was told of no allocator has none to announce; the connection still stands.
    if (!pool)
        return S_OK;
    ComPtr<IMemInputPin> receiver;
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, receiver.PutVoid())))
        return VFW_E_NO_INTERFACE;
    return receiver->NotifyAllocator(pool, input_.SamplesReadOnly() || SharesSamples() ? TRUE : FALSE);
}

TeeInputPin::TeeInputPin(BaseFilter& filter, std::optional<GUID> majorType)
    : InputPin(filter, u"Input"), majorType_(majorType)
{
}

HRESULT TeeInputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    if (majorType_ && type.majortype != *majorType_)
        return S_FALSE;
    // Compared with S_OK because a refusal may be S_FALSE, which SUCCEEDED would take for consent.
    for (OutputPin* output : Outputs())
        if (IPin* receiver = output->Peer(); receiver && receiver->QueryAccept(&type) != S_OK)
            return S_FALSE;
    return S_OK;
}

HRESULT TeeInputPin::OnEndOfStream()
{
    for (OutputPin* output : Outputs())
        if (output->IsConnected())
            output->DeliverEndOfStream();
    return S_OK;
}

} // namespace dshow
