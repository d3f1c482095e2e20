#include "dshow/filters/support/PushSource.h"

#include <algorithm>
#include <cstring>

namespace dshow::test {

class PushSource::Pin final : public OutputPin {
public:
    Pin(BaseFilter& filter, std::vector<MediaType> types, LONG bufferSize)
        : OutputPin(filter, u"Out"), types_(std::move(types)), bufferSize_(bufferSize)
    {
    }

protected:
    std::vector<MediaType> OfferedTypes() override { return types_; }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override
    {
        props.cBuffers = std::max<LONG>(props.cBuffers, 2);
        props.cbBuffer = std::max(props.cbBuffer, bufferSize_);
        return S_OK;
    }

private:
    const std::vector<MediaType> types_;
    const LONG bufferSize_;
};

PushSource::PushSource(std::vector<MediaType> types, LONG bufferSize)
    : BaseFilter(CLSID_PushSource), out_(AddPin<Pin>(*this, std::move(types), bufferSize))
{
}

OutputPin& PushSource::Out() const { return *out_; }

HRESULT PushSource::Push(const std::vector<BYTE>& data, std::optional<SampleTimes> times, bool preroll)
{
    ComPtr<IMediaSample> sample;
    if (HRESULT hr = out_->GetDeliveryBuffer(sample.Put(), 0); FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    if (static_cast<LONG>(data.size()) > sample->GetSize())
        return E_INVALIDARG;
    std::memcpy(buffer, data.data(), data.size());
    sample->SetActualDataLength(static_cast<LONG>(data.size()));
    if (times)
        sample->SetTime(&times->start, &times->end);
    sample->SetPreroll(preroll);
    sample->SetSyncPoint(TRUE);
    lastBuffer_ = buffer;
    return out_->Deliver(sample.Get());
}

HRESULT PushSource::PushEndOfStream() { return out_->DeliverEndOfStream(); }

} // namespace dshow::test
