/*
 * Delivers test data as media samples, one for each push. The source has a single output pin,
 * which offers the types it was given and sizes the buffers; Push borrows a buffer through that
 * pin, fills it and hands it on within the same call, so the receiver's answer becomes the result.
 * The pin has to be connected first. Drop reports travel back from the receiver into a counter on
 * the pin.
 */
#include "dshow/filters/support/PushSource.h"

#include "dshow/core/DropReport.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace dshow::test {

class PushSource::Pin final : public OutputPin, public IDropReport {
public:
    Pin(BaseFilter& filter, std::vector<MediaType> types, LONG bufferSize, std::optional<GUID> category)
        : OutputPin(filter, u"Out", category), types_(std::move(types)), bufferSize_(bufferSize)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IDropReport) {
            *ppv = static_cast<IDropReport*>(this);
            AddRef();
            return S_OK;
        }
        return OutputPin::QueryInterface(riid, ppv);
    }
    // OutputPin and IDropReport both declare the reference-counting calls, so these lead either
    // route to the pin's one count.
    ULONG AddRef() override { return OutputPin::AddRef(); }
    ULONG Release() override { return OutputPin::Release(); }
    void FramesDroppedDownstream(LONG frames) override { dropped += frames; }

    std::atomic<LONG> dropped{0};

protected:
    std::vector<MediaType> OfferedTypes() override { return types_; }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override
    {
        // Raises what was asked for and never lowers it: 1 buffer becomes 2, while 5 stay 5.
        props.cBuffers = std::max<LONG>(props.cBuffers, 2);
        props.cbBuffer = std::max(props.cbBuffer, bufferSize_);
        return S_OK;
    }

private:
    const std::vector<MediaType> types_;
    const LONG bufferSize_;
};

PushSource::PushSource(std::vector<MediaType> types, LONG bufferSize, std::optional<GUID> category)
    : BaseFilter(CLSID_PushSource), out_(AddPin<Pin>(*this, std::move(types), bufferSize, category))
{
}

OutputPin& PushSource::Out() const { return *out_; }

LONG PushSource::DroppedDownstream() const { return out_->dropped; }

HRESULT PushSource::Push(const std::vector<BYTE>& data, std::optional<SampleTimes> times, bool preroll)
{
    ComPtr<IMediaSample> sample;
    if (HRESULT hr = out_->GetDeliveryBuffer(sample.Put(), 0); FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // Checked before the copy, which would otherwise run past the buffer; the sample is released
    // undelivered.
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
