/*
 * Holds the table of known pixel layouts and the size arithmetic based on it. RowStride gives the
 * length of one row of the first plane, and ImageSize adds the chroma planes where a layout has
 * them. Both return 0 for MJPG, whose size depends on the content.
 */
#include "dshow/media/VideoSubtype.h"

#include <array>

namespace dshow {
namespace {

// InfoOf indexes this by enum value, so the entries must stay in the order of VideoSubtype.
constexpr std::array<VideoSubtypeDetails, 10> kSubtypes{{
    {VideoSubtype::YUY2, "YUY2", MakeFourcc('Y', 'U', 'Y', '2'), 16, false},
    {VideoSubtype::UYVY, "UYVY", MakeFourcc('U', 'Y', 'V', 'Y'), 16, false},
    {VideoSubtype::YVYU, "YVYU", MakeFourcc('Y', 'V', 'Y', 'U'), 16, false},
    {VideoSubtype::I420, "I420", MakeFourcc('I', '4', '2', '0'), 12, false},
    {VideoSubtype::NV12, "NV12", MakeFourcc('N', 'V', '1', '2'), 12, false},
    {VideoSubtype::RGB555, "RGB555", 0, 16, true},
    {VideoSubtype::RGB565, "RGB565", 0, 16, true},
    {VideoSubtype::RGB24, "RGB24", 0, 24, true},
    {VideoSubtype::RGB32, "RGB32", 0, 32, true},
    {VideoSubtype::MJPG, "MJPG", MakeFourcc('M', 'J', 'P', 'G'), 24, false},
}};

size_t EvenUp(int value) { return size_t(value + 1) & ~size_t(1); }

}  // namespace

const VideoSubtypeDetails& InfoOf(VideoSubtype subtype) { return kSubtypes[size_t(subtype)]; }

std::optional<VideoSubtype> SubtypeFromFourcc(uint32_t fourcc) {
    // The RGB entries carry 0 as their code; without this test, 0 would be reported as RGB555.
    if (fourcc == 0) return std::nullopt;
    for (const auto& info : kSubtypes)
        if (info.fourcc == fourcc) return info.subtype;
    return std::nullopt;
}

size_t RowStride(VideoSubtype subtype, int width) {
    switch (subtype) {
    case VideoSubtype::YUY2:
    case VideoSubtype::UYVY:
    case VideoSubtype::YVYU: return EvenUp(width) * 2;  // whole macropixels
    case VideoSubtype::I420:
    case VideoSubtype::NV12: return size_t(width);
    case VideoSubtype::MJPG: return 0;
    // DIB rows are padded to four bytes: 5 pixels of RGB24 are 15 bytes, stored as 16.
    default: return (size_t(width) * size_t(InfoOf(subtype).bitsPerPixel) / 8 + 3) & ~size_t(3);
    }
}

size_t ImageSize(VideoSubtype subtype, int width, int height) {
    switch (subtype) {
    case VideoSubtype::I420:
        // Odd sizes round the chroma up: 5x3 takes 15 + 2 * 3 * 2 = 27 bytes.
        return size_t(width) * size_t(height) + 2 * (EvenUp(width) / 2) * (EvenUp(height) / 2);
    case VideoSubtype::NV12: return size_t(width) * size_t(height) + EvenUp(width) * (EvenUp(height) / 2);
    case VideoSubtype::MJPG: return 0;
    default: return RowStride(subtype, width) * size_t(height);
    }
}

// Three bytes a pixel plus 64 KiB, so that tiny pictures still get room for headers and tables.
size_t MaxCompressedSize(int width, int height) { return size_t(width) * size_t(height) * 3 + 65536; }

}  // namespace dshow
