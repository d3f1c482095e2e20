#include "dshow/filters/DvSplitterFilter.h"

#include "dshow/core/Errors.h"
#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"
#include "dshow/filters/DvSplitterMediaTypes.h"
#include "dshow/media/codecs/DvFormat.h"

#include <algorithm>
#include <cstring>

namespace dshow {

class DvSplitterOutputPin final : public OutputPin {
public:
    DvSplitterOutputPin(BaseFilter& filter, std::u16string name, MediaType type, LONG bufferSize)
        : OutputPin(filter, std::move(name)), type_(std::move(type)), bufferSize_(bufferSize)
    {
    }

    HRESULT DeliverBytes(std::span<const std::uint8_t> bytes, REFERENCE_TIME start, REFERENCE_TIME end)
    {
        if (!IsConnected())
            return S_OK;
        ComPtr<IMediaSample> sample;
        if (HRESULT hr = GetDeliveryBuffer(sample.Put(), 0); FAILED(hr))
            return hr;
        if (bytes.size() > static_cast<std::size_t>(sample->GetSize()))
            return VFW_E_BUFFER_OVERFLOW;
        BYTE* target = nullptr;
        sample->GetPointer(&target);
        std::memcpy(target, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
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

namespace {

class DvSplitterInputPin final : public InputPin {
public:
    explicit DvSplitterInputPin(DvSplitterFilter& splitter) : InputPin(splitter, u"Input"), splitter_(splitter) {}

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

// DV audio may carry a few samples more or less than the nominal count per frame.
constexpr LONG kAudioBufferSize = static_cast<LONG>(dv::kAudioBytesPerFrame * 2);

} // namespace

DvSplitterFilter::DvSplitterFilter() : BaseFilter(CLSID_DVSplitter)
{
    AddPin<DvSplitterInputPin>(*this);
    video_ = AddPin<DvSplitterOutputPin>(*this, u"DVVidOut0", DvVideoType(), static_cast<LONG>(dv::kFrameBytes));
    audio_ = AddPin<DvSplitterOutputPin>(*this, u"AudOut00", DvAudioType(), kAudioBufferSize);
    videoBytes_.reserve(dv::kFrameBytes);
    audioBytes_.pcm.reserve(static_cast<std::size_t>(kAudioBufferSize));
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
    if (HRESULT hr = SplitDvFrame({data, static_cast<std::size_t>(frame->GetActualDataLength())}, videoBytes_,
                                  audioBytes_);
        FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0, end = 0;
    if (frame->GetTime(&start, &end) != S_OK)
        end = start + dv::kFrameInterval;
    if (HRESULT hr = video_->DeliverBytes(videoBytes_, start, end); FAILED(hr))
        return hr;
    return audio_->DeliverBytes(audioBytes_.pcm, start, end);
}

HRESULT DvSplitterFilter::EndOfStreamArrived()
{
    for (DvSplitterOutputPin* out : {video_, audio_})
        if (out->IsConnected())
            out->DeliverEndOfStream();
    return S_OK;
}

} // namespace dshow
