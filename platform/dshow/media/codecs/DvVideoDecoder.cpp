/*
 * Turns one DV frame at a time into a raw picture in the caller's buffer. Create fixes the display
 * size and output format and opens the decoder; Decode then copies the frame into packet_, has
 * libavcodec decode it into memory lent by LendPicture, and passes the result to Convert. Convert
 * shrinks 4:2:0 PAL pictures if needed and writes YUY2 or RGB directly, while ConvertOtherLayout
 * handles the rest through swscale. The packet, the frame and the picture memory are reused, so
 * each picture must be converted and released before the next frame is decoded.
 */
#include "dshow/media/codecs/DvVideoDecoder.h"

#include "dshow/media/codecs/DvFormat.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <libyuv/convert_from.h>
#include <libyuv/scale.h>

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
        // Not an exact eighth: 720x576 divided by 8 would be 90x72, so the width shrinks slightly
        // more than the height.
        return FrameSize{88, 72};
    default:
        return std::nullopt;
    }
}

HRESULT DvVideoDecoder::Create(int resolutionCode, RawPixelFormat output, std::unique_ptr<DvVideoDecoder>& decoder)
{
    // An unknown code is refused before anything is allocated.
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
    // LendPicture gets back to the object through this pointer. The object lives on the heap, so
    // moving the unique_ptr at the end leaves its address valid.
    created->codec_->opaque = created.get();
    created->codec_->get_buffer2 = &DvVideoDecoder::LendPicture;
    // One lent picture: frames are decoded one after the other, never several at once.
    created->codec_->thread_type = FF_THREAD_SLICE;
    if (HRESULT hr = HResultFromAvError(avcodec_open2(created->codec_.get(), dv, nullptr)); FAILED(hr))
        return hr;
    // Refilled for each frame; the decoder takes a reference to it instead of a copy.
    if (HRESULT hr = HResultFromAvError(av_new_packet(created->packet_.get(), static_cast<int>(dv::kFrameBytes)));
        FAILED(hr))
        return hr;
    created->layout_ = {output, size->width, size->height};
    // YUY2 is written by libyuv straight from the planes and needs no converter. For the RGB
    // formats toRgb_ is set here, which Convert relies on when it dereferences it.
    if (output != RawPixelFormat::Yuy2) {
        created->toRgb_ = PixelConverter::CreateForPlanes(
            AV_PIX_FMT_YUV420P, false, size->width, size->height,
            output == RawPixelFormat::Rgb24 ? VideoSubtype::RGB24 : VideoSubtype::RGB32);
        if (!created->toRgb_)
            return E_FAIL;
    }
    // Stays empty at full size; Convert takes a non-empty scaled_ as the sign that it has to
    // scale.
    if (size->width != dv::kWidth)
        created->scaled_.resize(ImageSize(VideoSubtype::I420, size->width, size->height));
    // Handed over only when every step succeeded, so a failure leaves the caller's pointer as it
    // was.
    decoder = std::move(created);
    return S_OK;
}

int DvVideoDecoder::LendPicture(AVCodecContext* codec, AVFrame* frame, int flags)
{
    auto& self = *static_cast<DvVideoDecoder*>(codec->opaque);
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // The rows and the size padded as the decoder's SIMD code wants them.
    int width = frame->width, height = frame->height;
    int alignments[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(codec, &width, &height, alignments);
    constexpr int kRowAlignment = 64;
    int linesizes[4] = {};
    if (av_image_fill_linesizes(linesizes, format, width) < 0)
        return avcodec_default_get_buffer2(codec, frame, flags);
    ptrdiff_t strides[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Strides are rounded up to whole multiples of 64: a 720-byte row takes 768 bytes and a
        // 360-byte row takes 384.
        linesizes[i] = FFALIGN(linesizes[i], kRowAlignment);
        strides[i] = linesizes[i];
    }
    std::size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, format, height, strides) < 0)
        return avcodec_default_get_buffer2(codec, frame, flags);
    // All planes share one allocation, one after the other; unused planes add nothing.
    std::size_t size = 0;
    for (std::size_t planeSize : planeSizes)
        size += planeSize;
    // A frame still out (never so with DV, whose frames stand alone) keeps its memory.
    if (self.picture_ && !av_buffer_is_writable(self.picture_.get()))
        return avcodec_default_get_buffer2(codec, frame, flags);
    // Allocates for the first frame and again only when a picture needs more room than the buffer
    // has.
    if (!self.picture_ || self.picture_->size < size)
        self.picture_.reset(av_buffer_alloc(size));
    if (!self.picture_)
        return AVERROR(ENOMEM);
    // The frame gets its own reference, so the buffer counts as not writable until that reference
    // is dropped; the check above depends on this.
    frame->buf[0] = av_buffer_ref(self.picture_.get());
    if (!frame->buf[0])
        return AVERROR(ENOMEM);
    av_image_fill_pointers(frame->data, format, height, self.picture_->data, linesizes);
    for (int i = 0; i < 4; ++i)
        frame->linesize[i] = linesizes[i];
    // For video, extended_data has to point at the frame's own data array.
    frame->extended_data = frame->data;
    return 0;
}

HRESULT DvVideoDecoder::Decode(std::span<const std::uint8_t> frame, std::span<std::uint8_t> picture)
{
    if (frame.size() > dv::kFrameBytes)
        return E_INVALIDARG;
    // Checked once for all paths: the YUY2 conversion and the final memcpy of ConvertOtherLayout
    // are not given the buffer's length.
    if (picture.size() < RawFrameSize(layout_))
        return E_INVALIDARG;
    // The decoder shares the packet's buffer; it is free again once the frame is out.
    if (HRESULT hr = HResultFromAvError(av_packet_make_writable(packet_.get())); FAILED(hr))
        return hr;
    std::memcpy(packet_->data, frame.data(), frame.size());
    packet_->size = static_cast<int>(frame.size());
    const int sent = avcodec_send_packet(codec_.get(), packet_.get());
    if (sent < 0)
        return E_FAIL;
    if (avcodec_receive_frame(codec_.get(), frame_.get()) < 0)
        return E_FAIL;
    // The planes lie in the lent buffer, so they must be converted before the unref. The unref
    // comes before the return so that a failed conversion also gives the buffer back for the next
    // frame.
    const HRESULT hr = Convert(*frame_, picture);
    av_frame_unref(frame_.get());
    return hr;
}

HRESULT DvVideoDecoder::Convert(const AVFrame& decoded, std::span<std::uint8_t> picture)
{
    // The direct path and the scaled_ buffer are laid out for full-size 4:2:0 PAL only; 4:1:1 or
    // 4:2:2 pictures, for example, take the other path.
    if (decoded.format != AV_PIX_FMT_YUV420P || decoded.width != dv::kWidth || decoded.height != dv::kHeight)
        return ConvertOtherLayout(decoded, picture);
    const int width = layout_.width, height = layout_.height;
    const std::uint8_t* planes[3] = {decoded.data[0], decoded.data[1], decoded.data[2]};
    int strides[3] = {decoded.linesize[0], decoded.linesize[1], decoded.linesize[2]};
    if (!scaled_.empty()) {
        // The three planes are packed into scaled_ without row padding, chroma halves rounded up.
        // For 88x72, y takes 6336 bytes, u starts there with 44x36 = 1584 bytes, and v starts at
        // 7920.
        const int chromaWidth = (width + 1) / 2;
        std::uint8_t* y = scaled_.data();
        std::uint8_t* u = y + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        std::uint8_t* v = u + static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>((height + 1) / 2);
        libyuv::I420Scale(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], decoded.width,
                          decoded.height, y, width, u, chromaWidth, v, chromaWidth, width, height, libyuv::kFilterBox);
        // From here on both conversions read the scaled planes as if they had been decoded at that
        // size.
        planes[0] = y, planes[1] = u, planes[2] = v;
        strides[0] = width, strides[1] = strides[2] = chromaWidth;
    }
    if (layout_.format == RawPixelFormat::Yuy2)
        return libyuv::I420ToYUY2(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], picture.data(),
                                  static_cast<int>(RawFrameStride(layout_)), width, height) == 0
                   ? S_OK
                   : E_FAIL;
    return toRgb_->ConvertPlanes(planes, strides, picture.data(), picture.size()) ? S_OK : E_FAIL;
}

HRESULT DvVideoDecoder::ConvertOtherLayout(const AVFrame& decoded, std::span<std::uint8_t> picture)
{
    const auto format = static_cast<AVPixelFormat>(decoded.format);
    // The swscale setup is made from the first such frame and kept for later ones.
    if (!otherLayoutReady_) {
        if (HRESULT hr = RawFrameConverter::FromCodec(decoded.width, decoded.height, format, layout_, otherLayout_);
            FAILED(hr))
            return hr;
        otherLayoutReady_ = true;
    }
    if (HRESULT hr = otherLayout_.Convert(decoded, otherLayoutPicture_); FAILED(hr))
        return hr;
    // The converter produces exactly RawFrameSize(layout_) bytes, the size Decode has already
    // required of picture.
    std::memcpy(picture.data(), otherLayoutPicture_.data(), otherLayoutPicture_.size());
    return S_OK;
}

}  // namespace dshow
