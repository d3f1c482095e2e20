#pragma once
// Uncompressed and compressed picture layouts the media engines exchange. The capture and
// transform filters map these to their MEDIASUBTYPE GUIDs: FOURCC-based subtypes carry the
// FOURCC as the GUID's first field, the RGB ones have GUIDs of their own (fourcc 0 here).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dshow/media/Fourcc.h"

namespace dshow {

enum class VideoSubtype { YUY2, UYVY, YVYU, I420, NV12, RGB555, RGB565, RGB24, RGB32, MJPG };

struct VideoSubtypeDetails {
    VideoSubtype subtype;
    std::string_view name;  // "YUY2", "RGB24", ...
    uint32_t fourcc;        // FOURCC of the subtype GUID; 0 for the RGB subtypes
    int bitsPerPixel;       // biBitCount; for MJPG the nominal 24 of the decoded picture
    bool isRgb;             // a DIB: rows padded to 4 bytes, bottom-up unless biHeight < 0
};

const VideoSubtypeDetails& InfoOf(VideoSubtype subtype);
std::optional<VideoSubtype> SubtypeFromFourcc(uint32_t fourcc);

// Bytes of one row (the first plane's row for planar layouts).
size_t RowStride(VideoSubtype subtype, int width);
// Bytes of a whole picture; 0 for MJPG, whose size varies per frame.
size_t ImageSize(VideoSubtype subtype, int width, int height);
// Worst-case buffer for one compressed MJPG frame of this size.
size_t MaxCompressedSize(int width, int height);

}  // namespace dshow
