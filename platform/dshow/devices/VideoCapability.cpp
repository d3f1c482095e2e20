/*
 * Builds the entries of a capture format list and matches requested media types against them.
 * MakeVideoCapability makes an entry, FitsCapability and FindCapability look for one that a
 * request fits, and ResolveRequestedType then turns that entry and the requested frame interval
 * into a complete type. Intervals are in units of 100 ns.
 */
#include "dshow/devices/VideoCapability.h"

#include <algorithm>
#include <cstring>

namespace dshow {

VideoCapability MakeVideoCapability(const GUID& subtype, int width, int height, REFERENCE_TIME minInterval,
                                    REFERENCE_TIME maxInterval, REFERENCE_TIME defaultInterval, DWORD sampleSize)
{
    const auto described = DescribeVideoSubtype(subtype);
    const WORD bits = described.bitCount ? described.bitCount : 24;
    VideoCapability capability{MakeVideoType(subtype, width, height, bits, described.compression, defaultInterval), {}};
    if (sampleSize > 0) {
        auto* vih = capability.type.FormatAs<VIDEOINFOHEADER>();
        vih->bmiHeader.biSizeImage = sampleSize;
        // Bits per second are bytes times 8 times UNITS over the interval: 100000 bytes at 333333
        // give about 24 million. The divisor is at least 1, so a zero interval cannot divide by
        // zero, and the result is capped to fit a DWORD.
        vih->dwBitRate = static_cast<DWORD>(std::min<long double>(
            0xFFFFFFFFu, (long double)sampleSize * 8 * UNITS / std::max<REFERENCE_TIME>(defaultInterval, 1)));
        capability.type->lSampleSize = capability.type->bFixedSizeSamples ? sampleSize : 0;
    }

    VIDEO_STREAM_CONFIG_CAPS& caps = capability.caps;
    caps.guid = FORMAT_VideoInfo;
    const SIZE size{width, height};
    caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = size;
    caps.MinOutputSize = caps.MaxOutputSize = size;
    caps.CropGranularityX = caps.CropGranularityY = 1;
    caps.CropAlignX = caps.CropAlignY = 1;
    caps.OutputGranularityX = caps.OutputGranularityY = 1;
    caps.MinFrameInterval = minInterval;
    caps.MaxFrameInterval = maxInterval;
    const long double frameBits = (long double)capability.type.VideoBitmapHeader()->biSizeImage * 8;
    // The slowest rate comes from the longest interval: a 614400-byte image at 2000000 (5 frames a
    // second) gives 24576000. An interval of 0 yields 0, and large rates stop at the LONG maximum.
    caps.MinBitsPerSecond = maxInterval > 0 ? static_cast<LONG>(std::min<long double>(0x7FFFFFFF, frameBits * UNITS / maxInterval)) : 0;
    caps.MaxBitsPerSecond = minInterval > 0 ? static_cast<LONG>(std::min<long double>(0x7FFFFFFF, frameBits * UNITS / minInterval)) : 0;
    return capability;
}

bool FitsCapability(const AM_MEDIA_TYPE& type, const VideoCapability& capability)
{
    const AM_MEDIA_TYPE& offered = capability.type.Get();
    if (type.majortype != offered.majortype || type.subtype != offered.subtype)
        return false;
    const BITMAPINFOHEADER* asked = VideoBitmapHeaderOf(type);
    const BITMAPINFOHEADER* own = capability.type.VideoBitmapHeader();
    // Heights are compared with their sign, so a top-down request does not fit a bottom-up entry.
    if (!asked || !own || asked->biWidth != own->biWidth || asked->biHeight != own->biHeight ||
        asked->biBitCount != own->biBitCount || asked->biCompression != own->biCompression)
        return false;
    const REFERENCE_TIME interval = FrameIntervalOf(type);
    if (interval == 0)
        return true;
    const VIDEO_STREAM_CONFIG_CAPS& caps = capability.caps;
    // A bound of 0 leaves that side open. With bounds 333333 and 2000000, 400000 fits and 166666
    // does not.
    return (caps.MinFrameInterval == 0 || interval >= caps.MinFrameInterval) &&
           (caps.MaxFrameInterval == 0 || interval <= caps.MaxFrameInterval);
}

const VideoCapability* FindCapability(const AM_MEDIA_TYPE& type, std::span<const VideoCapability> capabilities)
{
    for (const VideoCapability& capability : capabilities)
        if (FitsCapability(type, capability))
            return &capability;
    return nullptr;
}

MediaType ResolveRequestedType(const AM_MEDIA_TYPE& request, const VideoCapability& capability)
{
    // Starting from the entry's own type discards whatever else the request carried, such as its
    // image size; only a positive interval is taken over, and the bit rate is recomputed to agree
    // with it.
    MediaType type = capability.type;
    const REFERENCE_TIME interval = FrameIntervalOf(request);
    if (interval > 0) {
        auto* vih = type.FormatAs<VIDEOINFOHEADER>();
        const long double frameBits = (long double)vih->bmiHeader.biSizeImage * 8;
        vih->AvgTimePerFrame = interval;
        vih->dwBitRate = static_cast<DWORD>(std::min<long double>(0xFFFFFFFFu, frameBits * UNITS / interval));
    }
    return type;
}

} // namespace dshow
