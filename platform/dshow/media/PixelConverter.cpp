/*
 * Converts a picture by one of three paths chosen at creation: a single libyuv call, two libyuv
 * calls with a small strip of 32-bit rows between them, or libswscale. Convert works out where the
 * planes of a contiguous buffer lie and passes them to ConvertPlanes, which decoded frames enter
 * directly. Both sides are described by their top picture row and a signed stride, so bottom-up
 * images need no separate flip. The strip and the swscale context are reused by each call, so one
 * converter must not run on two threads at once.
 */
#include "dshow/media/PixelConverter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace dshow {
namespace {

using WholePicture = PixelConverter::WholePicture;
using PackedToArgb = PixelConverter::PackedToArgb;

// Rows converted to 32-bit at a time on the way to RGB24: small enough to stay in the cache
// between the two steps.
constexpr int kStripRows = 16;

// Consulted only for inputs RouteFor turns down. MJPG ends up as AV_PIX_FMT_NONE, which UseSwscale
// refuses, so Create fails for compressed input.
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

// libyuv names memory order by the little-endian word: its "ARGB" is B, G, R, A in memory
// (a 32-bit DIB), its "RGB24" is B, G, R (a 24-bit DIB).
template <auto Call>
int OnePlane(const uint8_t* const p[], const int s[], uint8_t* dst, int dstStride, int width, int height) {
    return Call(p[0], s[0], dst, dstStride, width, height);
}
template <auto Call>
int TwoPlanes(const uint8_t* const p[], const int s[], uint8_t* dst, int dstStride, int width, int height) {
    return Call(p[0], s[0], p[1], s[1], dst, dstStride, width, height);
}
template <auto Call>
int ThreePlanes(const uint8_t* const p[], const int s[], uint8_t* dst, int dstStride, int width, int height) {
    return Call(p[0], s[0], p[1], s[1], p[2], s[2], dst, dstStride, width, height);
}
// The matrix is a template argument rather than a parameter, so that each instance still has the
// plain WholePicture signature and fits the same function pointer.
template <auto Call, const libyuv::YuvConstants* Matrix>
int ThreePlanesWith(const uint8_t* const p[], const int s[], uint8_t* dst, int dstStride, int width, int height) {
    return Call(p[0], s[0], p[1], s[1], p[2], s[2], dst, dstStride, Matrix, width, height);
}
int CopyRgb24(const uint8_t* const p[], const int s[], uint8_t* dst, int dstStride, int width, int height) {
    // Copies width * 3 bytes a row and leaves the DIB's padding bytes as they were. CopyPlane
    // returns nothing, so 0 is returned here as the success value ConvertPlanes looks for.
    libyuv::CopyPlane(p[0], s[0], dst, dstStride, width * 3, height);
    return 0;
}

// A route always has toRgb32 and at least one of the other two; Adopt relies on that, as it does
// not check packedToArgb.
struct LibyuvRoute {
    WholePicture toRgb32;
    WholePicture toRgb24;         // null: through packedToArgb and a strip
    PackedToArgb packedToArgb;
};

std::optional<LibyuvRoute> RouteFor(VideoSubtype input) {
    switch (input) {
    case VideoSubtype::YUY2: return LibyuvRoute{OnePlane<libyuv::YUY2ToARGB>, nullptr, libyuv::YUY2ToARGB};
    case VideoSubtype::UYVY: return LibyuvRoute{OnePlane<libyuv::UYVYToARGB>, nullptr, libyuv::UYVYToARGB};
    case VideoSubtype::I420:
        return LibyuvRoute{ThreePlanes<libyuv::I420ToARGB>, ThreePlanes<libyuv::I420ToRGB24>, nullptr};
    case VideoSubtype::NV12:
        return LibyuvRoute{TwoPlanes<libyuv::NV12ToARGB>, TwoPlanes<libyuv::NV12ToRGB24>, nullptr};
    case VideoSubtype::RGB555:
        return LibyuvRoute{OnePlane<libyuv::ARGB1555ToARGB>, nullptr, libyuv::ARGB1555ToARGB};
    case VideoSubtype::RGB565: return LibyuvRoute{OnePlane<libyuv::RGB565ToARGB>, nullptr, libyuv::RGB565ToARGB};
    case VideoSubtype::RGB24: return LibyuvRoute{OnePlane<libyuv::RGB24ToARGB>, CopyRgb24, nullptr};
    case VideoSubtype::RGB32: return LibyuvRoute{OnePlane<libyuv::ARGBCopy>, OnePlane<libyuv::ARGBToRGB24>, nullptr};
    default: return std::nullopt;  // YVYU, MJPG
    }
}

// Routes for decoded planar frames, with Matrix carrying the colour range. Any layout not listed
// gives an empty result and is left to libswscale.
template <const libyuv::YuvConstants* Matrix>
std::optional<LibyuvRoute> PlanarRoute(AVPixelFormat input) {
    switch (input) {
    case AV_PIX_FMT_YUV420P:
        return LibyuvRoute{ThreePlanesWith<libyuv::I420ToARGBMatrix, Matrix>,
                           ThreePlanesWith<libyuv::I420ToRGB24Matrix, Matrix>, nullptr};
    case AV_PIX_FMT_YUV422P:
        return LibyuvRoute{ThreePlanesWith<libyuv::I422ToARGBMatrix, Matrix>,
                           ThreePlanesWith<libyuv::I422ToRGB24Matrix, Matrix>, nullptr};
    case AV_PIX_FMT_YUV444P:
        return LibyuvRoute{ThreePlanesWith<libyuv::I444ToARGBMatrix, Matrix>,
                           ThreePlanesWith<libyuv::I444ToRGB24Matrix, Matrix>, nullptr};
    default: return std::nullopt;
    }
}

}  // namespace

// Common first half of both factories. It sets up the output side only; the caller still has to
// choose a conversion path, without which ConvertPlanes has nothing to run.
std::optional<PixelConverter> PixelConverter::Make(int width, int height, VideoSubtype output) {
    if (width <= 0 || height <= 0) return std::nullopt;
    if (output != VideoSubtype::RGB24 && output != VideoSubtype::RGB32) return std::nullopt;
    PixelConverter converter;
    converter.output_ = output;
    converter.width_ = width;
    converter.height_ = height;
    converter.outputSize_ = ImageSize(output, width, height);
    return converter;
}

bool PixelConverter::UseSwscale(AVPixelFormat input, bool fullRange) {
    if (input == AV_PIX_FMT_NONE) return false;
    const AVPixelFormat outFormat = output_ == VideoSubtype::RGB24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    // Source and destination have the same size, so the context only converts the pixel layout and
    // colour.
    sws_.reset(sws_getContext(width_, height_, input, width_, height_, outFormat, SWS_BILINEAR, nullptr, nullptr,
                              nullptr));
    if (!sws_) return false;
    if (fullRange) {
        int* inTable = nullptr;
        int* outTable = nullptr;
        int inRange = 0, outRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // Reads the current settings back so that only the input range changes, to 1 for full
        // range; the tables, output range and picture adjustments are passed on as they were.
        sws_getColorspaceDetails(sws_.get(), &inTable, &inRange, &outTable, &outRange, &brightness, &contrast,
                                 &saturation);
        sws_setColorspaceDetails(sws_.get(), inTable, 1, outTable, outRange, brightness, contrast, saturation);
    }
    return true;
}

namespace {

// Takes the route's call for the output; a two-step route gets its strip.
void Adopt(const LibyuvRoute& route, VideoSubtype output, int width, WholePicture& whole, PackedToArgb& packed,
           std::vector<uint8_t>& strip) {
    // Sets either whole or packed, never both, and ConvertPlanes tests them in that order. The
    // strip is sized only for the two-step path: a width of 640 needs 640 * 4 * 16 = 40960 bytes.
    if (output == VideoSubtype::RGB32) {
        whole = route.toRgb32;
    } else if (route.toRgb24) {
        whole = route.toRgb24;
    } else {
        packed = route.packedToArgb;
        strip.resize(size_t(width) * 4 * kStripRows);
    }
}

}  // namespace

std::optional<PixelConverter> PixelConverter::Create(VideoSubtype input, int width, int height,
                                                     VideoSubtype output, bool inputTopDown, bool outputTopDown) {
    auto converter = Make(width, height, output);
    if (!converter) return std::nullopt;
    converter->outputTopDown_ = outputTopDown;
    if (const std::optional<LibyuvRoute> route = RouteFor(input))
        Adopt(*route, output, width, converter->whole_, converter->packedToArgb_, converter->strip_);
    else if (!converter->UseSwscale(AvFormatOf(input), false))
        return std::nullopt;
    converter->input_ = input;
    // YUV layouts are stored top row first whatever the caller says, so the flag can only make a
    // difference for RGB input.
    converter->inputTopDown_ = inputTopDown || !InfoOf(input).isRgb;
    converter->inputSize_ = ImageSize(input, width, height);
    return converter;
}

// Leaves input_ and inputSize_ unset, and Convert depends on both, so a converter made here is to
// be used through ConvertPlanes. Output is always bottom-up, as outputTopDown_ keeps its default.
std::optional<PixelConverter> PixelConverter::CreateForPlanes(AVPixelFormat input, bool fullRange, int width,
                                                              int height, VideoSubtype output) {
    auto converter = Make(width, height, output);
    if (!converter) return std::nullopt;
    const std::optional<LibyuvRoute> route =
        fullRange ? PlanarRoute<&libyuv::kYuvJPEGConstants>(input) : PlanarRoute<&libyuv::kYuvI601Constants>(input);
    if (route)
        Adopt(*route, output, width, converter->whole_, converter->packedToArgb_, converter->strip_);
    else if (!converter->UseSwscale(input, fullRange))
        return std::nullopt;
    return converter;
}

// Assumes the planes follow each other without gaps, in the layout ImageSize counts. For I420 at
// 640x480 the second plane starts at byte 307200 and the third at 307200 + 320 * 240 = 384000.
// Entries a layout does not use are not written, so the caller clears the arrays first.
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
        // Chroma pairs are interleaved, so a row takes the width rounded up to even: 6 bytes at
        // width 5.
        strides[1] = (width_ + 1) & ~1;
        break;
    default:
        if (!inputTopDown_) {  // start at the top row, which a bottom-up DIB stores last
            // For 640x480 RGB24 the stride is 1920 and the top row lies 1920 * 479 bytes in; the
            // negative stride then walks back towards src.
            planes[0] = src + size_t(stride) * size_t(height_ - 1);
            strides[0] = -stride;
        }
        break;
    }
}

bool PixelConverter::Convert(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    // ConvertPlanes is given no source size, so this is the one place where the input length is
    // checked.
    if (!src || srcSize < inputSize_) return false;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    SourcePlanes(src, planes, strides);
    return ConvertPlanes(planes, strides, dst, dstSize);
}

void PixelConverter::ConvertThroughStrip(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride) {
    const int stripStride = width_ * 4;
    for (int y = 0; y < height_; y += kStripRows) {
        // The last strip may be shorter: 1080 rows make 67 full strips and one of 8.
        const int rows = std::min(kStripRows, height_ - y);
        // The offset is computed in ptrdiff_t because either stride can be negative, for a
        // bottom-up source or destination.
        packedToArgb_(src + ptrdiff_t(y) * srcStride, srcStride, strip_.data(), stripStride, width_, rows);
        libyuv::ARGBToRGB24(strip_.data(), stripStride, dst + ptrdiff_t(y) * dstStride, dstStride, width_, rows);
    }
}

bool PixelConverter::ConvertPlanes(const uint8_t* const planes[], const int strides[], uint8_t* dst,
                                   size_t dstSize) {
    if (!dst || dstSize < outputSize_) return false;
    // A bottom-up DIB takes the top picture row last.
    const int rowBytes = int(RowStride(output_, width_));
    // For bottom-up output the top row is the last one in memory, and the negative stride keeps
    // each later row inside the buffer, down to dst itself.
    uint8_t* const topRow = outputTopDown_ ? dst : dst + size_t(rowBytes) * size_t(height_ - 1);
    const int dstStride = outputTopDown_ ? rowBytes : -rowBytes;
    if (whole_) return whole_(planes, strides, topRow, dstStride, width_, height_) == 0;
    if (packedToArgb_) {
        // Routes with packedToArgb_ are packed formats, so the first plane is the whole picture.
        ConvertThroughStrip(planes[0], strides[0], topRow, dstStride);
        return true;
    }
    uint8_t* dstPlanes[4] = {topRow, nullptr, nullptr, nullptr};
    int dstStrides[4] = {dstStride, 0, 0, 0};
    // sws_scale returns the number of rows written; anything short of the full height counts as
    // failure.
    return sws_scale(sws_.get(), planes, strides, 0, height_, dstPlanes, dstStrides) == height_;
}

}  // namespace dshow
