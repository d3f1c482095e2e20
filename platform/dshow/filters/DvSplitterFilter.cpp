#include "dshow/filters/DvSplitterFilter.h"

#include "dshow/core/Errors.h"
#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"
#include "dshow/filters/DvSplitterMediaTypes.h"
#include "dshow/media/codecs/DvFormat.h"

#include <algorithm>
#include <cstring>

namespace dshow {

class DvSplitterOutputPin : public OutputPin {
public:
    DvSplitterOutputPin(BaseFilter& filter, std::u16string name, MediaType type, LONG bufferSize)
        : OutputPin(filter, std::move(name)), type_(std::move(type)), bufferSize_(bufferSize)
    {
    }

    // fill(span of the sample's buffer, bytes written) writes the sample's data: S_OK
    // delivers it, S_FALSE delivers nothing, a failure is returned.
    template <class Fill>
    HRESULT DeliverFilled(Fill fill, REFERENCE_TIME start, REFERENCE_TIME end)
    {
        if (!IsConnected())
            return S_OK;
        ComPtr<IMediaSample> sample;
        if (HRESULT hr = GetDeliveryBuffer(sample.Put(), 0); FAILED(hr))
            return hr;
        BYTE* target = nullptr;
        sample->GetPointer(&target);
        std::size_t written = 0;
        if (HRESULT hr = fill(std::span<std::uint8_t>(target, static_cast<std::size_t>(sample->GetSize())), written);
            hr != S_OK)
            return SUCCEEDED(hr) ? S_OK : hr;
        sample->SetActualDataLength(static_cast<LONG>(written));
        sample->SetTime(&start, &end);
        sample->SetSyncPoint(TRUE);
        return Deliver(sample.Get());
    }

protected:
    std::vector<MediaType> OfferedTypes() override { return {type_}; }
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override
    {
        props.cBuffers = std::max<LONG>(props.cBuffers, 2);
        props.cbBuffer = std::max<LONG>(props.cbBuffer, bufferSize_);
        return S_OK;
    }

private:
    const MediaType type_;
    const LONG bufferSize_;
};

// The sound's output takes the reports of what its branch drops: sound left out costs no
// picture (the file fills the gap with silence), so it is no lost frame of the camcorder's.
class DvSplitterAudioPin final : public DvSplitterOutputPin, public IDropReport {
public:
    using DvSplitterOutputPin::DvSplitterOutputPin;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IDropReport) {
            *ppv = static_cast<IDropReport*>(this);
            AddRef();
            return S_OK;
        }
        return DvSplitterOutputPin::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return DvSplitterOutputPin::AddRef(); }
    ULONG Release() override { return DvSplitterOutputPin::Release(); }

    void FramesDroppedDownstream(LONG) override {}
};

class DvSplitterInputPin final : public InputPin {
public:
    explicit DvSplitterInputPin(DvSplitterFilter& splitter) : InputPin(splitter, u"Input"), splitter_(splitter) {}

    HRESULT Active() override
    {
        splitter_.upstreamDrops_ = FindUpstreamDropReport(*this);
        return InputPin::Active();
    }
    void Inactive() override
    {
        InputPin::Inactive();
        splitter_.upstreamDrops_ = nullptr;
    }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Interleaved && type.subtype == MEDIASUBTYPE_dvsd ? S_OK : S_FALSE;
    }
    HRESULT OnReceive(IMediaSample* sample) override { return splitter_.Split(sample); }
    HRESULT OnEndOfStream() override { return splitter_.EndOfStreamArrived(); }

private:
    DvSplitterFilter& splitter_;
};

namespace {

constexpr LONG kAudioBufferSize = static_cast<LONG>(kDvMaxAudioBytes);

} // namespace

DvSplitterFilter::DvSplitterFilter() : BaseFilter(CLSID_DVSplitter)
{
    AddPin<DvSplitterInputPin>(*this);
    video_ = AddPin<DvSplitterOutputPin>(*this, u"DVVidOut0", DvVideoType(), static_cast<LONG>(dv::kFrameBytes));
    audio_ = AddPin<DvSplitterAudioPin>(*this, u"AudOut00", DvAudioType(), kAudioBufferSize);
}

TransformEntry DvSplitterFilter::Registration()
{
    return TransformEntry{CLSID_DVSplitter,
                          u"DV Splitter",
                          MERIT_NORMAL,
                          {{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd}},
                          {{MEDIATYPE_Video, MEDIASUBTYPE_dvsd}, {MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}};
}

HRESULT DvSplitterFilter::Split(IMediaSample* frame)
{
    BYTE* data = nullptr;
    frame->GetPointer(&data);
    const std::span<const std::uint8_t> bytes(data,
                                              static_cast<std::size_t>(std::max<LONG>(frame->GetActualDataLength(), 0)));
    // A damaged frame (or one of another standard) costs that frame, not the capture: it is
    // dropped and counted, and the frames after it go on.
    if (!IsPalDvFrame(bytes)) {
        if (upstreamDrops_)
            upstreamDrops_->FramesDroppedDownstream(1);
        return S_OK;
    }
    REFERENCE_TIME start = 0, end = 0;
    if (frame->GetTime(&start, &end) != S_OK)
        end = start + dv::kFrameInterval;
    const auto copyVideo = [&](std::span<std::uint8_t> target, std::size_t& written) {
        if (target.size() < dv::kFrameBytes)
            return VFW_E_BUFFER_OVERFLOW;
        std::memcpy(target.data(), bytes.data(), dv::kFrameBytes);
        written = dv::kFrameBytes;
        return S_OK;
    };
    if (HRESULT hr = video_->DeliverFilled(copyVideo, start, end); hr != S_OK) {
        if (hr == VFW_E_BUFFER_OVERFLOW)
            NotifyError(hr);
        return hr;
    }
    // Sound the frame does not carry readably (damaged, or 12-bit or 32/44.1 kHz sound) is
    // left out; the file fills the gap with silence, and the picture went on.
    const auto readAudio = [&](std::span<std::uint8_t> target, std::size_t& written) {
        return SUCCEEDED(ReadDvAudio(bytes, target, written)) ? S_OK : S_FALSE;
    };
    const HRESULT sound = audio_->DeliverFilled(readAudio, start, end);
    // The frame reached the file or the window with its picture, so its source goes on and
    // counts it delivered; a sound branch that failed while running is told here instead.
    if (FAILED(sound) && State() != State_Stopped)
        NotifyError(sound);
    return S_OK;
}

HRESULT DvSplitterFilter::EndOfStreamArrived()
{
    for (DvSplitterOutputPin* out : {video_, audio_})
        if (out->IsConnected())
            out->DeliverEndOfStream();
    return S_OK;
}

} // namespace dshow
