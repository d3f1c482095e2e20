// Frames of the virtual camera's test pattern in every layout the converting filters
// take, with the media types that describe them.
#pragma once

#include "dshow/core/MediaTypes.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/filters/VideoFormats.h"
#include "dshow/media/PictureFormats.h"

#include <vector>

namespace dshow::test {

inline MediaType PictureType(VideoSubtype subtype, int width, int height, bool topDown = false)
{
    const GUID guid = GuidOfVideoSubtype(subtype);
    const dshow::VideoSubtypeInfo info = DescribeVideoSubtype(guid);
    return MakeVideoType(guid, width, topDown ? -height : height, info.bitCount ? info.bitCount : 24,
                         info.compression, UNITS / 30);
}

// The pattern's frame as `subtype`; RGB layouts bottom-up unless topDown.
inline std::vector<BYTE> PatternFrame(const TestPattern& pattern, VideoSubtype subtype, std::uint32_t frame,
                                      bool topDown = false)
{
    const int w = pattern.Width(), h = pattern.Height();
    if (dshow::InfoOf(subtype).isRgb) {
        std::vector<BYTE> rgb24(ImageSize(VideoSubtype::RGB24, w, h));
        pattern.RenderRgb24(frame, rgb24.data());
        std::vector<BYTE> dib = subtype == VideoSubtype::RGB24 ? rgb24 : testing::RepackRgb24(rgb24, w, h, subtype);
        return topDown ? testing::FlipRows(dib, RowStride(subtype, w), h) : dib;
    }
    std::vector<BYTE> yuy2(ImageSize(VideoSubtype::YUY2, w, h));
    pattern.RenderYuy2(frame, yuy2.data());
    return subtype == VideoSubtype::YUY2 ? yuy2 : testing::RepackYuy2(yuy2, w, h, subtype);
}

} // namespace dshow::test
