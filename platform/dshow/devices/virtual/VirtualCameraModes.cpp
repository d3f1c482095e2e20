/*
 * Builds the fixed list of formats the virtual cameras offer, one entry for each pairing of layout
 * and size, and picks the default among them. The list is ordered by layout first and size second,
 * and VirtualCameraDefaultCapability computes its index from that order.
 */
#include "dshow/devices/virtual/VirtualCameraModes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dshow {

namespace {

constexpr std::array<VideoSubtype, 4> kLayouts{VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32,
                                               VideoSubtype::MJPG};

constexpr std::array<std::pair<int, int>, 9> kSizes{{
    {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080},
}};

std::vector<VideoCapability> BuildCapabilities()
{
    std::vector<VideoCapability> capabilities;
    for (const VideoSubtype layout : kLayouts)
        for (const auto& [width, height] : kSizes) {
            // Compressed frames have no fixed size, so MJPG gets its upper bound: 0 is passed for
            // the other layouts.
            const DWORD sampleSize =
                layout == VideoSubtype::MJPG ? static_cast<DWORD>(MaxCompressedSize(width, height)) : 0;
            capabilities.push_back(MakeVideoCapability(GuidOfVideoSubtype(layout), width, height,
                                                       kVirtualCameraFastestInterval,
                                                       kVirtualCameraSlowestInterval,
                                                       kVirtualCameraDefaultInterval, sampleSize));
        }
    return capabilities;
}

} // namespace

const std::vector<VideoCapability>& VirtualCameraCapabilities()
{
    // Built on the first call, once even if threads race, and kept until the program ends, so the
    // returned reference stays valid.
    static const std::vector<VideoCapability> capabilities = BuildCapabilities();
    return capabilities;
}

std::size_t VirtualCameraDefaultCapability()
{
    constexpr std::size_t yuy2 = 0;
    constexpr std::size_t vga = 4;
    static_assert(kSizes[vga].first == 640 && kSizes[vga].second == 480);
    // Entry (layout, size) sits at layout * 9 + size, here 0 * 9 + 4 = 4. The assertion guards
    // only the size, so YUY2 must stay first in kLayouts.
    return yuy2 * kSizes.size() + vga;
}

std::optional<VideoSubtype> VirtualCameraSubtype(const GUID& subtype)
{
    const std::optional<VideoSubtype> layout = VideoSubtypeOfGuid(subtype);
    return layout && std::find(kLayouts.begin(), kLayouts.end(), *layout) != kLayouts.end() ? layout : std::nullopt;
}

} // namespace dshow
