#include "dshow/devices/v4l2/V4l2FormatTable.h"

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

}  // namespace

std::span<const V4l2FormatMapping> V4l2FormatTable() { return kFormats; }

const V4l2FormatMapping* FindV4l2Format(uint32_t v4l2Fourcc) {
    for (const auto& mapping : kFormats)
        if (mapping.v4l2Fourcc == v4l2Fourcc) return &mapping;
    return nullptr;
}

size_t V4l2FrameBytesInPlace(const V4l2FormatMapping& mapping, size_t srcSize, size_t srcBytesPerLine, int width,
                             int height) {
    const VideoSubtype subtype = mapping.subtype;
    if (subtype == VideoSubtype::MJPG) return srcSize;
    if (InfoOf(subtype).isRgb || srcBytesPerLine != RowStride(subtype, width)) return 0;
    const size_t imageSize = ImageSize(subtype, width, height);
    return srcSize < imageSize ? 0 : imageSize;
}

size_t CopyV4l2Frame(const V4l2FormatMapping& mapping, const uint8_t* src, size_t srcSize, size_t srcBytesPerLine,
                     int width, int height, uint8_t* dst, size_t dstSize) {
    const VideoSubtype subtype = mapping.subtype;
    if (const size_t inPlace = V4l2FrameBytesInPlace(mapping, srcSize, srcBytesPerLine, width, height)) {
        if (inPlace > dstSize) return 0;
        std::memcpy(dst, src, inPlace);
        return inPlace;
    }
    if (subtype == VideoSubtype::MJPG) return 0;
    const size_t imageSize = ImageSize(subtype, width, height);
    if (dstSize < imageSize) return 0;
    if (!InfoOf(subtype).isRgb) {  // YUV layouts: rows as the driver packs them
        const size_t stride = RowStride(subtype, width);
        if (srcBytesPerLine == stride) return 0;  // short
        // Padded rows occur only for the packed formats; planar ones come unpadded.
        if (subtype != VideoSubtype::YUY2 && subtype != VideoSubtype::UYVY && subtype != VideoSubtype::YVYU) return 0;
        if (srcSize < srcBytesPerLine * size_t(height)) return 0;
        for (int y = 0; y < height; ++y) std::memcpy(dst + stride * size_t(y), src + srcBytesPerLine * size_t(y), stride);
        return imageSize;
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
