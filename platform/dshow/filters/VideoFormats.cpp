#include "dshow/filters/VideoFormats.h"

#include <limits>

namespace dshow {
namespace {

constexpr GUID kFourccBase = FourccSubtype('\0', '\0', '\0', '\0');

bool IsFourccSubtype(const GUID& subtype)
{
    GUID base = subtype;
    base.Data1 = 0;
    return base == kFourccBase;
}

} // namespace

std::optional<VideoSubtype> VideoSubtypeOfGuid(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB555)
        return VideoSubtype::RGB555;
    if (subtype == MEDIASUBTYPE_RGB565)
        return VideoSubtype::RGB565;
    if (subtype == MEDIASUBTYPE_RGB24)
        return VideoSubtype::RGB24;
    if (subtype == MEDIASUBTYPE_RGB32)
        return VideoSubtype::RGB32;
    return IsFourccSubtype(subtype) ? SubtypeFromFourcc(subtype.Data1) : std::nullopt;
}

GUID GuidOfVideoSubtype(VideoSubtype subtype)
{
    switch (subtype) {
    case VideoSubtype::RGB555: return MEDIASUBTYPE_RGB555;
    case VideoSubtype::RGB565: return MEDIASUBTYPE_RGB565;
    case VideoSubtype::RGB24: return MEDIASUBTYPE_RGB24;
    case VideoSubtype::RGB32: return MEDIASUBTYPE_RGB32;
    default: break;
    }
    GUID guid = kFourccBase;
    guid.Data1 = InfoOf(subtype).fourcc;
    return guid;
}

std::optional<VideoPicture> VideoPictureOf(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo ||
        type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat)
        return std::nullopt;
    const std::optional<VideoSubtype> subtype = VideoSubtypeOfGuid(type.subtype);
    if (!subtype)
        return std::nullopt;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const LONG width = vih->bmiHeader.biWidth;
    const LONG height = vih->bmiHeader.biHeight;
    if (width <= 0 || height == 0 || height == std::numeric_limits<LONG>::min())
        return std::nullopt;
    return VideoPicture{*subtype, width, height < 0 ? -height : height, height < 0, vih->AvgTimePerFrame};
}

std::vector<MediaType> RgbTypesFor(const VideoPicture& picture)
{
    return {MakeVideoType(MEDIASUBTYPE_RGB32, picture.width, picture.height, 32, BI_RGB, picture.avgTimePerFrame),
            MakeVideoType(MEDIASUBTYPE_RGB24, picture.width, picture.height, 24, BI_RGB, picture.avgTimePerFrame),
            MakeVideoType(MEDIASUBTYPE_RGB32, picture.width, -picture.height, 32, BI_RGB, picture.avgTimePerFrame)};
}

} // namespace dshow
