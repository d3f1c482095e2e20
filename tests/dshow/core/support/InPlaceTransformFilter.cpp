/*
 * Runs a filter that alters samples where they lie. The input pin hands each sample to
 * ReceiveSample, which has the derived class transform it and then delivers it through the output
 * pin. If the input's samples are read-only, a copy from the output's pool takes the original's
 * place first. The two pins consult each other through the filter: the input asks the output's
 * peer about a new type, and the output offers only the input's current one.
 */
#include "dshow/core/support/InPlaceTransformFilter.h"

#include "dshow/core/Errors.h"
#include "dshow/core/LentSample.h"

#include <cstring>

namespace dshow {

class InPlaceTransformFilter::In final : public InputPin {
public:
    explicit In(InPlaceTransformFilter& filter) : InputPin(filter, u"Input"), owner_(filter) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        // Any answer but S_OK, errors included, becomes a plain refusal.
        if (owner_.CheckInputType(type) != S_OK)
            return S_FALSE;
        // With the output connected, the new type must suit downstream too.
        IPin* downstream = owner_.Output().Peer();
        return downstream ? downstream->QueryAccept(&type) : S_OK;
    }
    HRESULT OnReceive(IMediaSample* sample) override { return owner_.ReceiveSample(sample); }
    HRESULT OnEndOfStream() override { return owner_.Output().DeliverEndOfStream(); }

private:
    InPlaceTransformFilter& owner_;
};

class InPlaceTransformFilter::Out final : public OutputPin {
public:
    explicit Out(InPlaceTransformFilter& filter) : OutputPin(filter, u"Output"), owner_(filter) {}

protected:
    std::vector<MediaType> OfferedTypes() override
    {
        // Without an input connection there is no type to pass on, so the list is empty and the
        // output cannot connect.
        if (!owner_.Input().IsConnected())
            return {};
        return {owner_.Input().ConnectionType()};
    }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return owner_.Input().IsConnected() && owner_.Input().ConnectionType() == MediaType(type) ? S_OK : S_FALSE;
    }
    // Shared samples are read-only: the filter then works on copies in a pool of its own.
    bool OwnsBufferPool() const override { return owner_.Input().SamplesReadOnly(); }

private:
    InPlaceTransformFilter& owner_;
};

InPlaceTransformFilter::InPlaceTransformFilter(const CLSID& clsid)
    : BaseFilter(clsid), input_(AddPin<In>(*this)), output_(AddPin<Out>(*this))
{
}

InputPin& InPlaceTransformFilter::Input() const { return *input_; }

OutputPin& InPlaceTransformFilter::Output() const { return *output_; }

HRESULT InPlaceTransformFilter::ReceiveSample(IMediaSample* sample)
{
    ComPtr<IMediaSample> copy;
    if (input_->SamplesReadOnly()) {
        // Nobody downstream would see the work, and the shared sample must stay as it is.
        if (!output_->IsConnected())
            return S_OK;
        if (HRESULT hr = CopyForWriting(*sample, copy); FAILED(hr)) {
            NotifyError(hr);
            return hr;
        }
        // From here on the transform and the delivery both use the copy, which the local pointer
        // keeps alive until the method returns.
        sample = copy.Get();
    }
    const HRESULT hr = TransformInPlace(sample);
    if (FAILED(hr))
        NotifyError(hr);
    // A dropped sample (S_FALSE) is reported upstream as S_OK, so the sender carries on; a failure
    // goes back unchanged after the event.
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    return output_->IsConnected() ? output_->Deliver(sample) : S_OK;
}

HRESULT InPlaceTransformFilter::CopyForWriting(IMediaSample& shared, ComPtr<IMediaSample>& copy)
{
    if (HRESULT hr = output_->GetDeliveryBuffer(copy.Put(), 0); FAILED(hr))
        return hr;
    const LONG length = shared.GetActualDataLength();
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    if (FAILED(shared.GetPointer(&from)) || FAILED(copy->GetPointer(&to)) || length < 0 || !from || !to)
        return E_POINTER;
    // The sample's length may exceed what the output's pool buffers hold, so it is checked before
    // memcpy writes anything.
    if (length > copy->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(to, from, static_cast<std::size_t>(length));
    copy->SetActualDataLength(length);
    SampleProperties::Of(shared).ApplyTo(*copy);
    return S_OK;
}

} // namespace dshow
