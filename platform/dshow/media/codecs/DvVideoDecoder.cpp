#include "dshow/media/codecs/DvVideoDecoder.h"

#include <cstring>

namespace dshow {

std::optional<FrameSize> DvDisplaySize(int resolutionCode)
{
    switch (resolutionCode) {
    case kDvResolutionFull:
        return FrameSize{720, 576};
    case kDvResolutionHalf:
        return FrameSize{360, 288};
    case kDvResolutionQuarter:
        return FrameSize{180, 144};
    case kDvResolutionDc:
        return FrameSize{88, 72};
    default:
        return std::nullopt;
    }
}

HRESULT DvVideoDecoder::Create(int resolutionCode, RawPixelFormat output, std::unique_ptr<DvVideoDecoder>& decoder)
{
    const auto size = DvDisplaySize(resolutionCode);
    if (!size)
        return E_INVALIDARG;
    const AVCodec* dv = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!dv)
        return REGDB_E_CLASSNOTREG;
    auto created = std::unique_ptr<DvVideoDecoder>(new DvVideoDecoder);
    created->codec_.reset(avcodec_alloc_context3(dv));
    created->packet_.reset(av_packet_alloc());
    created->frame_.reset(av_frame_alloc());
    if (!created->codec_ || !created->packet_ || !created->frame_)
        return E_OUTOFMEMORY;
    if (HRESULT hr = HResultFromAvError(avcodec_open2(created->codec_.get(), dv, nullptr)); FAILED(hr))
        return hr;
    created->layout_ = {output, size->width, size->height};
    decoder = std::move(created);
    return S_OK;
}

HRESULT DvVideoDecoder::Decode(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& picture)
{
    if (HRESULT hr = HResultFromAvError(av_new_packet(packet_.get(), static_cast<int>(frame.size()))); FAILED(hr))
        return hr;
    std::memcpy(packet_->data, frame.data(), frame.size());
    const int sent = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0)
        return E_FAIL;
    if (avcodec_receive_frame(codec_.get(), frame_.get()) < 0)
        return E_FAIL;
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    if (!converterReady_) {
        if (HRESULT hr = RawFrameConverter::FromCodec(frame_->width, frame_->height, format, layout_, converter_); FAILED(hr))
            return hr;
        converterReady_ = true;
    }
    const HRESULT hr = converter_.Convert(*frame_, picture);
    av_frame_unref(frame_.get());
    return hr;
}

}  // namespace dshow
