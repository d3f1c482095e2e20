#include "dshow/devices/v4l2/V4l2FormatTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <linux/videodev2.h>

namespace dshow {
namespace {

constexpr std::array<V4l2FormatMapping, 15> kFormats{{
    {V4L2_PIX_FMT_YUYV, VideoSubtype::YUY2, false, false},
    {V4L2_PIX_FMT_UYVY, VideoSubtype::UYVY, false, false},
    {V4L2_PIX_FMT_YVYU, VideoSubtype::YVYU, false, false},
    {V4L2_PIX_FMT_YUV420, VideoSubtype::I420, false, false},
    {V4L2_PIX_FMT_NV12, VideoSubtype::NV12, false, false},
    {V4L2_PIX_FMT_MJPEG, VideoSubtype::MJPG, false, false},
    {V4L2_PIX_FMT_JPEG, VideoSubtype::MJPG, false, false},
    {V4L2_PIX_FMT_BGR24, VideoSubtype::RGB24, true, false},
    {V4L2_PIX_FMT_RGB24, VideoSubtype::RGB24, true, true},
    {V4L2_PIX_FMT_XBGR32, VideoSubtype::RGB32, true, false},
    {V4L2_PIX_FMT_ABGR32, VideoSubtype::RGB32, true, false},
    {V4L2_PIX_FMT_BGR32, VideoSubtype::RGB32, true, false},
    {V4L2_PIX_FMT_RGB565, VideoSubtype::RGB565, true, false},
    {V4L2_PIX_FMT_XRGB555, VideoSubtype::RGB555, true, false},
    {V4L2_PIX_FMT_RGB555, VideoSubtype::RGB555, true, false},
}};

size_t EvenUp(int value) { return (size_t(value) + 1) & ~size_t(1); }

// The source of a plane-by-plane copy: what is left of the driver's buffer.
struct Source {
    const uint8_t* data;
    size_t left;
};

// Copies `rows` rows of `rowBytes` that lie `pitch` apart in the source, and moves past the
// driver's plane. False when the pitch is shorter than a row (a short or zero bytesperline
// would read past the row or repeat it) or the buffer does not hold every row.
bool CopyPlane(Source& src, size_t pitch, size_t rowBytes, size_t rows, uint8_t*& dst) {
    if (rows == 0) return true;
    if (pitch < rowBytes || src.left < pitch * (rows - 1) + rowBytes) return false;
    for (size_t y = 0; y < rows; ++y) std::memcpy(dst + rowBytes * y, src.data + pitch * y, rowBytes);
    dst += rowBytes * rows;
    const size_t plane = std::min(src.left, pitch * rows);
    src.data += plane;
    src.left -= plane;
    return true;
}

// The YUV layouts, plane by plane, rows as the driver spaced them. V4L2 gives the pitch of
// the first plane; a planar 4:2:0 layout with separate chroma planes halves it for them.
bool CopyYuvPlanes(VideoSubtype subtype, Source src, size_t pitch, int width, int height, uint8_t* dst) {
    const size_t rows = size_t(height);
    switch (subtype) {
    case VideoSubtype::I420:
        return CopyPlane(src, pitch, size_t(width), rows, dst) &&
               CopyPlane(src, pitch / 2, EvenUp(width) / 2, EvenUp(height) / 2, dst) &&
               CopyPlane(src, pitch / 2, EvenUp(width) / 2, EvenUp(height) / 2, dst);
    case VideoSubtype::NV12:
        return CopyPlane(src, pitch, size_t(width), rows, dst) &&
               CopyPlane(src, pitch, EvenUp(width), EvenUp(height) / 2, dst);
    default:  // packed
        return CopyPlane(src, pitch, RowStride(subtype, width), rows, dst);
    }
}

// A JPEG picture from its start (SOI) to its end (EOI); some cameras pad the buffer with
// zeros after it.
bool IsWholeJpeg(const uint8_t* data, size_t size) {
    constexpr uint8_t kMarker = 0xFF, kStart = 0xD8, kEnd = 0xD9;
    if (size < 4 || data[0] != kMarker || data[1] != kStart) return false;
    while (size > 4 && data[size - 1] == 0) --size;
    return data[size - 2] == kMarker && data[size - 1] == kEnd;
}

}  // namespace

std::span<const V4l2FormatMapping> V4l2FormatTable() { return kFormats; }

const V4l2FormatMapping* FindV4l2Format(uint32_t v4l2Fourcc) {
    for (const auto& mapping : kFormats)
        if (mapping.v4l2Fourcc == v4l2Fourcc) return &mapping;
    return nullptr;
}

size_t V4l2FrameBytesInPlace(const V4l2FormatMapping& mapping, const uint8_t* src, size_t srcSize,
                             size_t srcBytesPerLine, int width, int height) {
    const VideoSubtype subtype = mapping.subtype;
    if (subtype == VideoSubtype::MJPG) return IsWholeJpeg(src, srcSize) ? srcSize : 0;
    if (InfoOf(subtype).isRgb || srcBytesPerLine != RowStride(subtype, width)) return 0;
    const size_t imageSize = ImageSize(subtype, width, height);
    return srcSize < imageSize ? 0 : imageSize;
}

size_t CopyV4l2Frame(const V4l2FormatMapping& mapping, const uint8_t* src, size_t srcSize, size_t srcBytesPerLine,
                     int width, int height, uint8_t* dst, size_t dstSize) {
    const VideoSubtype subtype = mapping.subtype;
    if (const size_t inPlace = V4l2FrameBytesInPlace(mapping, src, srcSize, srcBytesPerLine, width, height)) {
        if (inPlace > dstSize) return 0;
        std::memcpy(dst, src, inPlace);
        return inPlace;
    }
    if (subtype == VideoSubtype::MJPG) return 0;
    const size_t imageSize = ImageSize(subtype, width, height);
    if (dstSize < imageSize) return 0;
    if (!InfoOf(subtype).isRgb) {  // YUV layouts: planes and rows as the driver spaced them
        if (srcBytesPerLine == RowStride(subtype, width)) return 0;  // unpadded, yet short
        return CopyYuvPlanes(subtype, {src, srcSize}, srcBytesPerLine, width, height, dst) ? imageSize : 0;
    }
    const size_t dstStride = RowStride(subtype, width);
    const size_t rowBytes = size_t(width) * size_t(InfoOf(subtype).bitsPerPixel / 8);
    if (srcBytesPerLine < rowBytes || srcSize < srcBytesPerLine * size_t(height)) return 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = src + srcBytesPerLine * size_t(y);
        uint8_t* out = dst + dstStride * size_t(mapping.flipRows ? height - 1 - y : y);
        if (!mapping.swapRedBlue) {
            std::memcpy(out, in, rowBytes);
        } else {
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            out -= rowBytes;
        }
        std::memset(out + rowBytes, 0, dstStride - rowBytes);
    }
    return imageSize;
}

}  // namespace dshow
