/*
 * Reads the picture out of a video media type and builds the RGB types a converter can offer for
 * it. The sign of biHeight is split into a positive height and a row-order flag on the way in, and
 * put back on the way out.
 */
#include "dshow/filters/VideoFormats.h"

#include <limits>

namespace dshow {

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
    // The smallest LONG has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || height == 0 || height == std::numeric_limits<LONG>::min())
        return std::nullopt;
    // A biHeight of -480 becomes height 480 with topDown set; 480 gives the same height with it
    // clear.
    return VideoPicture{*subtype, width, height < 0 ? -height : height, height < 0, vih->AvgTimePerFrame};
}

std::vector<MediaType> RgbTypesFor(const VideoPicture& picture)
{
    // The order is the order of preference. A picture's own topDown flag plays no part here.
    return {MakeVideoType(MEDIASUBTYPE_RGB32, picture.width, picture.height, 32, BI_RGB, picture.avgTimePerFrame),
            MakeVideoType(MEDIASUBTYPE_RGB24, picture.width, picture.height, 24, BI_RGB, picture.avgTimePerFrame),
            MakeVideoType(MEDIASUBTYPE_RGB32, picture.width, -picture.height, 32, BI_RGB, picture.avgTimePerFrame)};
}

} // namespace dshow
