#include "dshow/core/MediaTypes.h"

#include "com/Runtime.h"

#include <cstring>
#include <limits>
#include <utility>

namespace dshow {

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->pbFormat = nullptr;
        target->cbFormat = 0;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

void FreeMediaTypeContents(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk)
        type.pUnk->Release();
    type.pUnk = nullptr;
}

AM_MEDIA_TYPE* CreateMediaTypeRecord(const AM_MEDIA_TYPE& source)
{
    auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!record)
        return nullptr;
    if (FAILED(CopyMediaType(record, &source))) {
        CoTaskMemFree(record);
        return nullptr;
    }
    return record;
}

void DeleteMediaTypeRecord(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    FreeMediaTypeContents(*type);
    CoTaskMemFree(type);
}

MediaType::MediaType() : type_{} { type_.formattype = FORMAT_None; }

MediaType::MediaType(const AM_MEDIA_TYPE& type) : type_{}
{
    if (FAILED(CopyMediaType(&type_, &type)))
        throw std::bad_alloc();
}

MediaType::MediaType(const MediaType& other) : MediaType(other.type_) {}

MediaType::MediaType(MediaType&& other) noexcept : type_(other.type_)
{
    other.type_.pbFormat = nullptr;
    other.type_.cbFormat = 0;
    other.type_.pUnk = nullptr;
}

MediaType& MediaType::operator=(const MediaType& other)
{
    if (this != &other) {
        MediaType copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MediaType& MediaType::operator=(MediaType&& other) noexcept
{
    if (this != &other) {
        FreeMediaTypeContents(type_);
        type_ = other.type_;
        other.type_.pbFormat = nullptr;
        other.type_.cbFormat = 0;
        other.type_.pUnk = nullptr;
    }
    return *this;
}

MediaType::~MediaType() { FreeMediaTypeContents(type_); }

void MediaType::SetFormat(const GUID& formatType, const void* format, std::size_t size)
{
    if (type_.pbFormat)
        CoTaskMemFree(type_.pbFormat);
    type_.pbFormat = nullptr;
    type_.cbFormat = 0;
    type_.formattype = formatType;
    if (size) {
        type_.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
        if (!type_.pbFormat)
            throw std::bad_alloc();
        if (format)
            std::memcpy(type_.pbFormat, format, size);
        else
            std::memset(type_.pbFormat, 0, size);
        type_.cbFormat = static_cast<ULONG>(size);
    }
}

const BITMAPINFOHEADER* MediaType::VideoBitmapHeader() const
{
    if (type_.formattype == FORMAT_VideoInfo)
        if (auto* vih = FormatAs<VIDEOINFOHEADER>())
            return &vih->bmiHeader;
    if (type_.formattype == FORMAT_VideoInfo2)
        if (auto* vih2 = FormatAs<VIDEOINFOHEADER2>())
            return &vih2->bmiHeader;
    return nullptr;
}

REFERENCE_TIME MediaType::FrameInterval() const
{
    if (type_.formattype == FORMAT_VideoInfo)
        if (auto* vih = FormatAs<VIDEOINFOHEADER>())
            return vih->AvgTimePerFrame;
    if (type_.formattype == FORMAT_VideoInfo2)
        if (auto* vih2 = FormatAs<VIDEOINFOHEADER2>())
            return vih2->AvgTimePerFrame;
    return 0;
}

const WAVEFORMATEX* MediaType::WaveFormat() const
{
    return type_.formattype == FORMAT_WaveFormatEx ? FormatAs<WAVEFORMATEX>() : nullptr;
}

bool operator==(const MediaType& a, const MediaType& b)
{
    const AM_MEDIA_TYPE& x = a.type_;
    const AM_MEDIA_TYPE& y = b.type_;
    return x.majortype == y.majortype && x.subtype == y.subtype && x.formattype == y.formattype &&
           x.cbFormat == y.cbFormat && (x.cbFormat == 0 || std::memcmp(x.pbFormat, y.pbFormat, x.cbFormat) == 0);
}

MediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD compression,
                        REFERENCE_TIME avgTimePerFrame)
{
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = avgTimePerFrame;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bitCount;
    vih.bmiHeader.biCompression = compression;
    // In 64 bits: a picture whose size no LONG holds gets none, and no allocator takes it.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    const std::int64_t bytes = std::int64_t{DibRowBytes(width, bitCount)} * rows;
    vih.bmiHeader.biSizeImage =
        bytes > 0 && bytes <= std::numeric_limits<LONG>::max() ? static_cast<DWORD>(bytes) : 0;
    if (avgTimePerFrame > 0)
        vih.dwBitRate = static_cast<DWORD>(std::min<long double>(
            0xFFFFFFFFu, (long double)vih.bmiHeader.biSizeImage * 8 * UNITS / avgTimePerFrame));

    MediaType type;
    AM_MEDIA_TYPE& t = type.Get();
    t.majortype = MEDIATYPE_Video;
    t.subtype = subtype;
    const bool compressed = compression != BI_RGB && compression != BI_BITFIELDS &&
                            DescribeVideoSubtype(subtype).bitCount == 0;
    t.bFixedSizeSamples = compressed ? FALSE : TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = compressed ? 0 : vih.bmiHeader.biSizeImage;
    type.SetFormat(FORMAT_VideoInfo, &vih, sizeof vih);
    return type;
}

MediaType MakeAudioType(const WAVEFORMATEX& format, std::span<const BYTE> extra)
{
    MediaType type;
    AM_MEDIA_TYPE& t = type.Get();
    t.majortype = MEDIATYPE_Audio;
    t.subtype = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
    t.subtype.Data1 = format.wFormatTag;
    t.bFixedSizeSamples = format.wFormatTag == WAVE_FORMAT_PCM ? TRUE : FALSE;
    t.lSampleSize = format.nBlockAlign;
    std::vector<BYTE> block(sizeof(WAVEFORMATEX) + extra.size());
    WAVEFORMATEX header = format;
    header.cbSize = static_cast<WORD>(extra.size());
    std::memcpy(block.data(), &header, sizeof header);
    if (!extra.empty())
        std::memcpy(block.data() + sizeof header, extra.data(), extra.size());
    type.SetFormat(FORMAT_WaveFormatEx, block.data(), block.size());
    return type;
}

namespace {
struct SubtypeEntry {
    GUID subtype;
    const char* name;
    WORD bitCount;
    DWORD compression;
};
constexpr DWORD Fourcc(const char (&s)[5])
{
    return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24;
}
const SubtypeEntry kSubtypes[] = {
    {MEDIASUBTYPE_RGB1, "RGB1", 1, BI_RGB},
    {MEDIASUBTYPE_RGB4, "RGB4", 4, BI_RGB},
    {MEDIASUBTYPE_RGB8, "RGB8", 8, BI_RGB},
    {MEDIASUBTYPE_RGB555, "RGB555", 16, BI_RGB},
    {MEDIASUBTYPE_RGB565, "RGB565", 16, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB24, "RGB24", 24, BI_RGB},
    {MEDIASUBTYPE_RGB32, "RGB32", 32, BI_RGB},
    {MEDIASUBTYPE_ARGB32, "ARGB32", 32, BI_RGB},
    {MEDIASUBTYPE_YUY2, "YUY2", 16, Fourcc("YUY2")},
    {MEDIASUBTYPE_YVYU, "YVYU", 16, Fourcc("YVYU")},
    {MEDIASUBTYPE_UYVY, "UYVY", 16, Fourcc("UYVY")},
    {MEDIASUBTYPE_Y411, "Y411", 12, Fourcc("Y411")},
    {MEDIASUBTYPE_Y41P, "Y41P", 12, Fourcc("Y41P")},
    {MEDIASUBTYPE_Y211, "Y211", 8, Fourcc("Y211")},
    {MEDIASUBTYPE_YVU9, "YVU9", 9, Fourcc("YVU9")},
    {MEDIASUBTYPE_YV12, "YV12", 12, Fourcc("YV12")},
    {MEDIASUBTYPE_I420, "I420", 12, Fourcc("I420")},
    {MEDIASUBTYPE_IYUV, "IYUV", 12, Fourcc("IYUV")},
    {MEDIASUBTYPE_NV12, "NV12", 12, Fourcc("NV12")},
    {MEDIASUBTYPE_MJPG, "MJPG", 0, Fourcc("MJPG")},
    {MEDIASUBTYPE_dvsd, "dvsd", 0, Fourcc("dvsd")},
    {MEDIASUBTYPE_dvhd, "dvhd", 0, Fourcc("dvhd")},
    {MEDIASUBTYPE_dvsl, "dvsl", 0, Fourcc("dvsl")},
    {MEDIASUBTYPE_PCM, "PCM", 0, 0},
    {MEDIASUBTYPE_Avi, "Avi", 0, 0},
};
} // namespace

VideoSubtypeInfo DescribeVideoSubtype(const GUID& subtype)
{
    for (const SubtypeEntry& e : kSubtypes)
        if (e.subtype == subtype)
            return {e.bitCount, e.compression};
    return {0, subtype.Data1};
}

std::string SubtypeName(const GUID& subtype)
{
    for (const SubtypeEntry& e : kSubtypes)
        if (e.subtype == subtype)
            return e.name;
    return GuidToRegistryString(subtype);
}

} // namespace dshow
