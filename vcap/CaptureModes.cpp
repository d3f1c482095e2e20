/*
 * Turns DirectShow media types into plain mode records, and compares and describes those records.
 * The two readers fill a zeroed record from the format block of a media type; the comparisons and
 * descriptions then work on the record alone. Audio takes one of two paths, depending on whether
 * the subtype is PCM.
 */
#include "vcap/CaptureModes.h"

#include "dshow/core/Guids.h"
#include "vcl/SysUtils.h"

#include <climits>

namespace {

// Bottom-up and top-down pictures have the same size; the most negative value has no
// 32-bit magnitude and reads as the largest one.
std::int32_t Magnitude(std::int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v);
}

} // namespace

// GetModeString dereferences the pointer in each row, so the size must equal the number of rows: a
// row left out would hold a null pointer.
const std::array<TSubTypeName, 12> SubTypeNames{{
    {&MEDIASUBTYPE_YVU9, "(YVU9)"},
    {&MEDIASUBTYPE_Y411, "(Y411)"},
    {&MEDIASUBTYPE_Y41P, "(Y41P)"},
    {&MEDIASUBTYPE_YUY2, "(YUY2)"},
    {&MEDIASUBTYPE_YVYU, "(YVYU)"},
    {&MEDIASUBTYPE_UYVY, "(UYVY)"},
    {&MEDIASUBTYPE_Y211, "(Y211)"},
    {&MEDIASUBTYPE_RGB24, "(RGB24)"},
    {&MEDIASUBTYPE_RGB32, "(RGB32)"},
    {&MEDIASUBTYPE_RGB565, "(RGB565)"},
    {&MEDIASUBTYPE_RGB555, "(RGB555)"},
    {&MEDIASUBTYPE_ARGB32, "(ARGB32)"},
}};

// Major type and frame rates are not compared, so modes that differ only in frame rate count as
// equal.
bool IsEqualModes(const TVCapMode& a, const TVCapMode& b)
{
    return a.MediaSubType == b.MediaSubType && a.Height == b.Height && a.Width == b.Width && a.Bits == b.Bits;
}

bool IsEqualModes(const TACapMode& a, const TACapMode& b)
{
    if (a.MediaSubType != b.MediaSubType)
        return false;
    // For PCM the byte rate follows from the other three numbers; for compressed audio it is what
    // tells two bit rates apart.
    if (a.MediaSubType == MEDIASUBTYPE_PCM)
        return a.SampleRate == b.SampleRate && a.SampleSize == b.SampleSize && a.Channels == b.Channels;
    return a.AvgSampleRate == b.AvgSampleRate && a.SampleRate == b.SampleRate && a.Channels == b.Channels;
}

std::string GetModeString(const TVCapMode& mode)
{
    std::string text = Format("%dx%dx%db", {mode.Width, mode.Height, mode.Bits});
    for (const TSubTypeName& row : SubTypeNames)
        if (*row.SubType == mode.MediaSubType)
            return text + " " + row.Name;
    // A subtype without a row in the table is described by its size and bits alone.
    return text;
}

std::string GetModeString(const TACapMode& mode)
{
    if (mode.MediaSubType == MEDIASUBTYPE_PCM)
        return Format("%dHzx%dbx%d", {mode.SampleRate, mode.SampleSize, mode.Channels});
    // 32-bit arithmetic, wrapping like the rest of the record's numbers.
    const auto kbits = static_cast<std::int32_t>(static_cast<std::uint32_t>(mode.AvgSampleRate) * 8u) / 1000;
    // AvgSampleRate holds bytes per second, so 16000 becomes 128000 bits and prints as 128.
    return Format("%dkBits/s, %dHz, %d", {kbits, mode.SampleRate, mode.Channels});
}

TVCapMode ReadVideoMode(const AM_MEDIA_TYPE& type)
{
    TVCapMode mode{};
    mode.MediaType = type.majortype;
    mode.MediaSubType = type.subtype;
    const dshow::MediaType copy(type);
    // Without a bitmap header the size and bits stay 0 but the types remain set, unlike in
    // ReadAudioMode, which then returns zeros throughout.
    if (const BITMAPINFOHEADER* header = copy.VideoBitmapHeader()) {
        mode.Width = Magnitude(header->biWidth);
        // A top-down picture has a negative height: -480 is recorded as 480.
        mode.Height = Magnitude(header->biHeight);
        mode.Bits = header->biBitCount;
    }
    return mode;
}

TACapMode ReadAudioMode(const AM_MEDIA_TYPE& type)
{
    TACapMode mode{};
    const dshow::MediaType copy(type);
    const WAVEFORMATEX* wave = copy.WaveFormat();
    if (!wave)
        return mode;
    mode.MediaType = type.majortype;
    mode.MediaSubType = type.subtype;
    mode.SampleRate = static_cast<std::int32_t>(wave->nSamplesPerSec);
    mode.SampleSize = wave->wBitsPerSample;
    mode.Channels = wave->nChannels;
    mode.AvgSampleRate = static_cast<std::int32_t>(wave->nAvgBytesPerSec);
    return mode;
}
