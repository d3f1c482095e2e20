#include "dshow/media/PixelConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace dshow {
namespace {

AVPixelFormat AvFormatOf(VideoSubtype subtype) {
    switch (subtype) {
    case VideoSubtype::YUY2: return AV_PIX_FMT_YUYV422;
    case VideoSubtype::UYVY: return AV_PIX_FMT_UYVY422;
    case VideoSubtype::YVYU: return AV_PIX_FMT_YVYU422;
    case VideoSubtype::I420: return AV_PIX_FMT_YUV420P;
    case VideoSubtype::NV12: return AV_PIX_FMT_NV12;
    case VideoSubtype::RGB555: return AV_PIX_FMT_RGB555LE;
    case VideoSubtype::RGB565: return AV_PIX_FMT_RGB565LE;
    case VideoSubtype::RGB24: return AV_PIX_FMT_BGR24;  // DIB byte order is B, G, R
    case VideoSubtype::RGB32: return AV_PIX_FMT_BGR0;
    case VideoSubtype::MJPG: break;
    }
    return AV_PIX_FMT_NONE;
}

}  // namespace

std::optional<PixelConverter> PixelConverter::Make(AVPixelFormat input, bool fullRange, int width, int height,
                                                   VideoSubtype output) {
    if (width <= 0 || height <= 0 || input == AV_PIX_FMT_NONE) return std::nullopt;
    if (output != VideoSubtype::RGB24 && output != VideoSubtype::RGB32) return std::nullopt;
    const AVPixelFormat outFormat = output == VideoSubtype::RGB24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    SwsContextPtr sws(sws_getContext(width, height, input, width, height, outFormat, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr));
    if (!sws) return std::nullopt;
    if (fullRange) {
        int* inTable = nullptr;
        int* outTable = nullptr;
        int inRange = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(sws.get(), &inTable, &inRange, &outTable, &outRange, &brightness, &contrast,
                                 &saturation);
        sws_setColorspaceDetails(sws.get(), inTable, 1, outTable, outRange, brightness, contrast, saturation);
    }
    PixelConverter converter;
    converter.sws_ = std::move(sws);
    converter.output_ = output;
    converter.width_ = width;
    converter.height_ = height;
    converter.outputSize_ = ImageSize(output, width, height);
    return converter;
}

std::optional<PixelConverter> PixelConverter::Create(VideoSubtype input, int width, int height,
                                                     VideoSubtype output, bool inputTopDown) {
    auto converter = Make(AvFormatOf(input), false, width, height, output);
    if (!converter) return std::nullopt;
    converter->input_ = input;
    converter->inputTopDown_ = inputTopDown || !InfoOf(input).isRgb;
    converter->inputSize_ = ImageSize(input, width, height);
    return converter;
}

std::optional<PixelConverter> PixelConverter::CreateForPlanes(AVPixelFormat input, bool fullRange, int width,
                                                              int height, VideoSubtype output) {
    return Make(input, fullRange, width, height, output);
}

void PixelConverter::SourcePlanes(const uint8_t* src, const uint8_t* planes[4], int strides[4]) const {
    const int stride = int(RowStride(input_, width_));
    planes[0] = src;
    strides[0] = stride;
    const size_t lumaSize = size_t(width_) * size_t(height_);
    const int chromaHeight = (height_ + 1) / 2;
    switch (input_) {
    case VideoSubtype::I420: {
        const int chromaStride = (width_ + 1) / 2;
        planes[1] = src + lumaSize;
        planes[2] = planes[1] + size_t(chromaStride) * size_t(chromaHeight);
        strides[1] = strides[2] = chromaStride;
        break;
    }
    case VideoSubtype::NV12:
        planes[1] = src + lumaSize;
        strides[1] = (width_ + 1) & ~1;
        break;
    default:
        if (!inputTopDown_) {  // start at the top row, which a bottom-up DIB stores last
            planes[0] = src + size_t(stride) * size_t(height_ - 1);
            strides[0] = -stride;
        }
        break;
    }
}

bool PixelConverter::Convert(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) const {
    if (!src || srcSize < inputSize_) return false;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    SourcePlanes(src, planes, strides);
    return ConvertPlanes(planes, strides, dst, dstSize);
}

bool PixelConverter::ConvertPlanes(const uint8_t* const planes[], const int strides[], uint8_t* dst,
                                   size_t dstSize) const {
    if (!dst || dstSize < outputSize_) return false;
    // Bottom-up output: the top picture row goes to the last DIB row.
    const int dstStride = int(RowStride(output_, width_));
    uint8_t* dstPlanes[4] = {dst + size_t(dstStride) * size_t(height_ - 1), nullptr, nullptr, nullptr};
    int dstStrides[4] = {-dstStride, 0, 0, 0};
    return sws_scale(sws_.get(), planes, strides, 0, height_, dstPlanes, dstStrides) == height_;
}

}  // namespace dshow
