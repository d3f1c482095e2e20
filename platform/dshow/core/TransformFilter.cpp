/*
 * Joins one input pin and one output pin through a transformation that a derived class supplies.
 * The nested pin classes keep a plain reference to the filter and forward their decisions to it:
 * each checks a type against the opposite pin's connection through CheckTransform. A received
 * sample runs through ReceiveSample, which takes a buffer from the output, has Transform fill it
 * and delivers it downstream on the same call.
 */
#include "dshow/core/TransformFilter.h"

#include "dshow/core/Errors.h"
#include "dshow/core/LentSample.h"

#include <algorithm>

namespace dshow {

class TransformFilter::In final : public InputPin {
public:
    explicit In(TransformFilter& filter) : InputPin(filter, u"Input"), owner_(filter) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        if (owner_.CheckInputType(type) != S_OK)
            return S_FALSE;
        OutputPin& out = owner_.Output();
        // With the output already connected, a new input type must still be able to yield the type
        // agreed there.
        return out.IsConnected() ? owner_.CheckTransform(MediaType(type), out.ConnectionType().Get()) : S_OK;
    }
    HRESULT OnReceive(IMediaSample* sample) override { return owner_.ReceiveSample(sample); }
    HRESULT OnEndOfStream() override { return owner_.Output().DeliverEndOfStream(); }

private:
    TransformFilter& owner_;
};

class TransformFilter::Out final : public OutputPin {
public:
    explicit Out(TransformFilter& filter) : OutputPin(filter, u"Output"), owner_(filter) {}

protected:
    std::vector<MediaType> OfferedTypes() override
    {
        InputPin& in = owner_.Input();
        return in.IsConnected() ? owner_.OutputTypesFor(in.ConnectionType()) : std::vector<MediaType>{};
    }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        InputPin& in = owner_.Input();
        // Output types derive from the input type, so every type is refused while the input is
        // unconnected.
        return in.IsConnected() ? owner_.CheckTransform(in.ConnectionType(), type) : S_FALSE;
    }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override { return owner_.DecideBufferSize(props); }

private:
    TransformFilter& owner_;
};

TransformFilter::TransformFilter(const CLSID& clsid)
    : BaseFilter(clsid), input_(AddPin<In>(*this)), output_(AddPin<Out>(*this))
{
}

InputPin& TransformFilter::Input() const { return *input_; }

OutputPin& TransformFilter::Output() const { return *output_; }

HRESULT TransformFilter::CheckTransform(const MediaType& input, const AM_MEDIA_TYPE& output)
{
    const MediaType wanted(output);
    for (const MediaType& offered : OutputTypesFor(input))
        if (offered == wanted)
            return S_OK;
    return S_FALSE;
}

HRESULT TransformFilter::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    // Raises the count to two but keeps a larger request: 1 becomes 2, 5 stays 5.
    props.cBuffers = std::max<LONG>(props.cBuffers, 2);
    return S_OK;
}

HRESULT TransformFilter::ReceiveSample(IMediaSample* in)
{
    // An unconnected output is no error: the sample is accepted and discarded before any buffer is
    // requested.
    if (!output_->IsConnected())
        return S_OK;
    ComPtr<IMediaSample> out;
    if (HRESULT hr = output_->GetDeliveryBuffer(out.Put(), 0); FAILED(hr))
        return hr;
    SampleProperties::Of(*in).ApplyTo(*out);
    const HRESULT hr = Transform(in, out.Get());
    if (FAILED(hr))
        NotifyError(hr);
    // S_FALSE from Transform only drops this sample. It goes upstream as S_OK, because S_FALSE
    // there would tell the sender to send no more.
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    return output_->Deliver(out.Get());
}

} // namespace dshow
