/*
 * Translates the driver's modes into pin capabilities, and a chosen media type back into its mode.
 * Capabilities keep the order of the modes, so the index from DefaultCapability fits both lists.
 */
#include "dshow/devices/v4l2/V4l2Capabilities.h"

#include <algorithm>
#include <cstdlib>

namespace dshow {

REFERENCE_TIME DefaultFrameInterval(const V4l2Mode& mode)
{
    constexpr REFERENCE_TIME thirtyPerSecond = 333333;
    if (mode.minFrameInterval <= 0)
        return 0;
    // The inner max keeps the bounds in order, which clamp requires, when the maximum is unset. A
    // range of 400000 to 2000000 gives 400000 (25 fps); 100000 to 200000 gives 200000 (50 fps).
    return std::clamp(thirtyPerSecond, mode.minFrameInterval, std::max(mode.minFrameInterval, mode.maxFrameInterval));
}

std::vector<VideoCapability> V4l2Capabilities(const std::vector<V4l2Mode>& modes)
{
    std::vector<VideoCapability> capabilities;
    capabilities.reserve(modes.size());
    for (const V4l2Mode& mode : modes) {
        const DWORD sampleSize = mode.subtype == VideoSubtype::MJPG ? static_cast<DWORD>(mode.imageSize) : 0;
        capabilities.push_back(MakeVideoCapability(GuidOfVideoSubtype(mode.subtype), mode.width, mode.height,
                                                   mode.minFrameInterval, mode.maxFrameInterval,
                                                   DefaultFrameInterval(mode), sampleSize));
    }
    return capabilities;
}

std::size_t DefaultCapability(const std::vector<V4l2Mode>& modes)
{
    // An empty list never reaches front(), but the 0 returned then indexes nothing.
    for (std::size_t i = 0; i < modes.size(); ++i)
        if (modes[i].subtype == modes.front().subtype && modes[i].width == 640 && modes[i].height == 480)
            return i;
    return 0;
}

std::optional<V4l2Mode> ModeOfType(const std::vector<V4l2Mode>& modes, const AM_MEDIA_TYPE& type)
{
    const MediaType wrapped(type);
    const BITMAPINFOHEADER* bitmap = wrapped.VideoBitmapHeader();
    if (!bitmap)
        return std::nullopt;
    // The frame interval is not compared. A negative biHeight marks a top-down picture, so -480
    // matches a mode of height 480.
    for (const V4l2Mode& mode : modes)
        if (GuidOfVideoSubtype(mode.subtype) == type.subtype && mode.width == bitmap->biWidth &&
            mode.height == std::abs(bitmap->biHeight))
            return mode;
    return std::nullopt;
}

} // namespace dshow
