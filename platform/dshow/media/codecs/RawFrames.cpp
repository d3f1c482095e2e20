/*
 * Works out how raw capture frames lie in memory and converts them to and from codec frames with
 * swscale. A converter is set up for one direction, by ToCodec or FromCodec, and then used through
 * the Convert overload for that direction. Both overloads get the row order from RawPlane, so
 * bottom-up RGB is flipped during the conversion itself, without a separate pass.
 */
#include "dshow/media/codecs/RawFrames.h"

namespace dshow {
namespace {

// DIBs store blue first, hence the BGR names for the RGB formats.
AVPixelFormat RawAvFormat(RawPixelFormat format)
{
    switch (format) {
    case RawPixelFormat::Rgb24:
        return AV_PIX_FMT_BGR24;
    case RawPixelFormat::Rgb32:
        return AV_PIX_FMT_BGRA;
    case RawPixelFormat::Yuy2:
        return AV_PIX_FMT_YUYV422;
    }
    return AV_PIX_FMT_NONE;
}

// Plane pointer and stride that present a raw frame top row first: bottom-up DIBs are
// walked from their last row with a negative stride.
void RawPlane(const RawFrameLayout& layout, std::uint8_t* bytes, std::uint8_t*& first, int& stride)
{
    stride = static_cast<int>(RawFrameStride(layout));
    first = bytes;
    if (layout.format != RawPixelFormat::Yuy2) {
        // A 4x3 Rgb24 frame has 12-byte rows: first points at byte 24 and the stride is -12, so
        // the rows are visited at 24, 12 and 0.
        first = bytes + static_cast<std::size_t>(stride) * (layout.height - 1);
        stride = -stride;
    }
}

}  // namespace

std::uint16_t RawBitCount(RawPixelFormat format)
{
    return format == RawPixelFormat::Rgb24 ? 24 : format == RawPixelFormat::Rgb32 ? 32 : 16;
}

std::size_t RawFrameStride(const RawFrameLayout& layout)
{
    // Rounds the row up to 4 bytes: 5 pixels of Rgb24 are 15 bytes, plus 3 is 18, and clearing the
    // low two bits gives 16.
    return (static_cast<std::size_t>(layout.width) * RawBitCount(layout.format) / 8 + 3) & ~std::size_t{3};
}

std::size_t RawFrameSize(const RawFrameLayout& layout)
{
    return RawFrameStride(layout) * static_cast<std::size_t>(layout.height);
}

HRESULT RawFrameConverter::ToCodec(const RawFrameLayout& raw, int width, int height, AVPixelFormat pixelFormat,
                                   RawFrameConverter& out)
{
    if (raw.width <= 0 || raw.height <= 0 || width <= 0 || height <= 0)
        return E_INVALIDARG;
    out.raw_ = raw;
    out.width_ = width;
    out.height_ = height;
    out.codecFormat_ = pixelFormat;
    out.sws_.reset(sws_getContext(raw.width, raw.height, RawAvFormat(raw.format), width, height, pixelFormat,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
    out.frame_.reset(av_frame_alloc());
    if (!out.sws_ || !out.frame_)
        return E_OUTOFMEMORY;
    // av_frame_get_buffer sizes its allocation from these three fields, so they must be set first.
    out.frame_->format = pixelFormat;
    out.frame_->width = width;
    out.frame_->height = height;
    return HResultFromAvError(av_frame_get_buffer(out.frame_.get(), 0));
}

HRESULT RawFrameConverter::FromCodec(int width, int height, AVPixelFormat pixelFormat, const RawFrameLayout& raw,
                                     RawFrameConverter& out)
{
    if (raw.width <= 0 || raw.height <= 0 || width <= 0 || height <= 0)
        return E_INVALIDARG;
    out.raw_ = raw;
    out.width_ = width;
    out.height_ = height;
    out.codecFormat_ = pixelFormat;
    out.sws_.reset(sws_getContext(width, height, pixelFormat, raw.width, raw.height, RawAvFormat(raw.format),
                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
    // No frame_ is allocated for this direction; the caller brings the decoded frame.
    return out.sws_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT RawFrameConverter::Convert(std::span<const std::uint8_t> raw, AVFrame*& frame)
{
    if (!sws_ || !frame_ || raw.size() < RawFrameSize(raw_))
        return E_INVALIDARG;
    // An encoder may still hold a reference to the previous picture; in that case the frame gets a
    // new buffer instead of being overwritten.
    if (HRESULT hr = HResultFromAvError(av_frame_make_writable(frame_.get())); FAILED(hr))
        return hr;
    std::uint8_t* first = nullptr;
    int stride = 0;
    RawPlane(raw_, const_cast<std::uint8_t*>(raw.data()), first, stride);  // read only
    const std::uint8_t* const planes[4] = {first, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(sws_.get(), planes, strides, 0, raw_.height, frame_->data, frame_->linesize);
    // The frame stays owned by the converter and is filled again by the next call.
    frame = frame_.get();
    return S_OK;
}

HRESULT RawFrameConverter::Convert(const AVFrame& frame, std::vector<std::uint8_t>& raw)
{
    // The swscale context is built for one size and pixel format, so a frame of another layout is
    // refused.
    if (!sws_ || frame.width != width_ || frame.height != height_ || frame.format != codecFormat_)
        return E_INVALIDARG;
    // swscale's vector code may store a few bytes past the end of a row, so it writes into
    // a padded buffer first.
    const std::size_t size = RawFrameSize(raw_);
    scratch_.resize(size + kScalerSlack);
    std::uint8_t* first = nullptr;
    int stride = 0;
    RawPlane(raw_, scratch_.data(), first, stride);
    std::uint8_t* const planes[4] = {first, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(sws_.get(), frame.data, frame.linesize, 0, height_, planes, strides);
    // Copies the picture without the slack, so raw ends up exactly RawFrameSize long.
    raw.assign(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(size));
    return S_OK;
}

}  // namespace dshow
