/*
 * Connects the multiplexer to its neighbours. Inputs queue their samples and hand them to
 * AviMux::Multiplex; the writer's output comes back through WriteAt, which cuts it into samples
 * for the downstream filter. The output pin also passes on requests to end the file, whether they
 * come from downstream or from its own deactivation.
 */
#include "dshow/filters/AviMuxPins.h"

#include "dshow/core/Errors.h"
#include "dshow/filters/AviMux.h"
#include "dshow/filters/AviMuxFormats.h"

#include <algorithm>
#include <cstring>

namespace dshow {
namespace {

// The AVI writer hands over its output in pieces of its I/O buffer (64 KiB).
constexpr LONG kWriteBufferSize = 64 * 1024;

} // namespace

AviMuxInputPin::AviMuxInputPin(AviMux& mux, std::u16string name)
    : StreamControlledPin<InputPin>(mux, std::move(name)), mux_(mux)
{
    QueueSamples();
}

HRESULT AviMuxInputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    // Uses the same conversions as AviMux::BeginFile, so a type accepted here can also be
    // described to the writer when the file begins.
    const MediaType candidate(type);
    return AviVideoFormatOf(candidate) || AviAudioFormatOf(candidate) ? S_OK : S_FALSE;
}

HRESULT AviMuxInputPin::CompleteConnect(IPin*)
{
    mux_.InputConnected();
    return S_OK;
}

HRESULT AviMuxInputPin::OnReceive(IMediaSample* sample) { return mux_.Multiplex(*this, sample); }

AviMuxOutputPin::AviMuxOutputPin(AviMux& mux) : OutputPin(mux, u"AVI Out"), mux_(mux) {}

HRESULT AviMuxOutputPin::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv && riid == IID_IMuxFinalizer) {
        *ppv = static_cast<IMuxFinalizer*>(this);
        AddRef();
        return S_OK;
    }
    return OutputPin::QueryInterface(riid, ppv);
}

HRESULT AviMuxOutputPin::FinishFile() { return mux_.FinishFile(); }

void AviMuxOutputPin::Inactive()
{
    // Has to precede the base call, because the last data and indexes still go out through this
    // pin. If the file was already finished, this writes nothing.
    mux_.FinishFile();
    OutputPin::Inactive();
}

// With 65,536-byte buffers, 150,000 bytes at offset 1,000 become samples of 65,536, 65,536 and
// 18,928 bytes, starting at 1,000, 66,536 and 132,072. Empty data delivers nothing and succeeds.
HRESULT AviMuxOutputPin::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    while (!data.empty()) {
        ComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(sample.Put(), 0);
        if (FAILED(hr))
            return hr;
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        const auto length = std::min<std::size_t>(data.size(), static_cast<std::size_t>(sample->GetSize()));
        std::memcpy(buffer, data.data(), length);
        sample->SetActualDataLength(static_cast<LONG>(length));
        // The times carry byte positions, not clock times; the end is one past the last byte.
        REFERENCE_TIME start = static_cast<REFERENCE_TIME>(offset);
        REFERENCE_TIME end = start + static_cast<REFERENCE_TIME>(length);
        sample->SetTime(&start, &end);
        if (FAILED(hr = Deliver(sample.Get()))) {
            // Set only when delivery fails. Failing to get a buffer leaves it clear, so AviMux
            // reports that error itself.
            downstreamFailed_ = true;
            return hr;
        }
        offset += length;
        data = data.subspan(length);
    }
    return S_OK;
}

std::vector<MediaType> AviMuxOutputPin::OfferedTypes()
{
    MediaType type;
    type->majortype = MEDIATYPE_Stream;
    type->subtype = MEDIASUBTYPE_Avi;
    type->formattype = FORMAT_None;
    type->lSampleSize = 1;
    return {type};
}

HRESULT AviMuxOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    const bool stream = type.majortype == MEDIATYPE_Stream;
    // GUID_NULL is accepted too, for a peer that leaves the subtype open.
    const bool avi = type.subtype == MEDIASUBTYPE_Avi || type.subtype == GUID_NULL;
    return stream && avi ? S_OK : S_FALSE;
}

HRESULT AviMuxOutputPin::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    // Both values are minimums: a larger request from the other side is kept.
    props.cBuffers = std::max<LONG>(props.cBuffers, 2);
    props.cbBuffer = std::max<LONG>(props.cbBuffer, kWriteBufferSize);
    return S_OK;
}

} // namespace dshow
