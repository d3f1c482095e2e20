/*
 * Copies, frees, builds and inspects media type records. CopyMediaType and FreeMediaTypeContents
 * carry the ownership rules for the format block and pUnk, and the MediaType class and the heap
 * record helpers rest on them. The builders fill a format header and store it through SetFormat.
 * The subtype functions translate between GUIDs, picture layouts and bit depths, asking the
 * picture engines' table first and kSubtypes second.
 */
#include "dshow/core/MediaTypes.h"

#include "com/Runtime.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

namespace dshow {

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    // The plain assignment above shares the source's pointers, so from here each one is either
    // replaced, cleared or given its own reference. Otherwise two records would free the same
    // block.
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        // The target has taken no reference on pUnk yet. Clearing it here means that freeing the
        // failed target releases nothing it does not own.
        if (!target->pbFormat) {
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        // A length without a block, or a block without a length, becomes an empty format, so the
        // two fields agree in every copy.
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
    // A failed copy leaves nothing owned inside the record, so only the record's own memory has to
    // be freed.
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
    // The destructor does not run when a constructor throws; nothing leaks because the failed copy
    // owns nothing.
    if (FAILED(CopyMediaType(&type_, &type)))
        throw std::bad_alloc();
}

MediaType::MediaType(const MediaType& other) : MediaType(other.type_) {}

MediaType::MediaType(MediaType&& other) noexcept : type_(other.type_)
{
    // The block and the pUnk reference now belong to the new object. The source keeps its GUIDs
    // but must lose the pointers, or its destructor would free them a second time.
    other.type_.pbFormat = nullptr;
    other.type_.cbFormat = 0;
    other.type_.pUnk = nullptr;
}

MediaType& MediaType::operator=(const MediaType& other)
{
    if (this != &other) {
        // The copy is made before anything is freed, so a failed allocation throws with this
        // object unchanged; the move that follows cannot fail.
        MediaType copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MediaType& MediaType::operator=(MediaType&& other) noexcept
{
    if (this != &other) {
        // The old contents go first because the next line overwrites the only pointers to them.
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
    // The old block is freed before the new bytes are read, so `format` must not point into this
    // type's own block.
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
        // The length is set only once the block exists. If the allocation throws, the type is left
        // with the new format type and an empty format.
        type_.cbFormat = static_cast<ULONG>(size);
    }
}

const BITMAPINFOHEADER* MediaType::VideoBitmapHeader() const { return VideoBitmapHeaderOf(type_); }

const WAVEFORMATEX* MediaType::WaveFormat() const
{
    // FormatAs adds the size check: a block shorter than the 18 bytes of WAVEFORMATEX also gives
    // nullptr.
    return type_.formattype == FORMAT_WaveFormatEx ? FormatAs<WAVEFORMATEX>() : nullptr;
}

bool operator==(const MediaType& a, const MediaType& b)
{
    const AM_MEDIA_TYPE& x = a.type_;
    const AM_MEDIA_TYPE& y = b.type_;
    // Equal lengths are established before memcmp, so one length serves both blocks. The sample
    // size, the two flags and pUnk take no part in the comparison.
    return x.majortype == y.majortype && x.subtype == y.subtype && x.formattype == y.formattype &&
           x.cbFormat == y.cbFormat && (x.cbFormat == 0 || std::memcmp(x.pbFormat, y.pbFormat, x.cbFormat) == 0);
}

const BITMAPINFOHEADER* VideoBitmapHeaderOf(const AM_MEDIA_TYPE& type)
{
    // The format type alone is not enough: the block must also hold the whole header, 88 bytes
    // here and 112 for the second form, before a pointer into it is given out. That pointer lives
    // only as long as the block.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat)
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2) && type.pbFormat)
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

// Both video headers keep the frame interval at the same place.
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == offsetof(VIDEOINFOHEADER2, AvgTimePerFrame));

REFERENCE_TIME FrameIntervalOf(const AM_MEDIA_TYPE& type)
{
    // A non-null header proves that the block reaches past the interval field, which lies at
    // offset 40 in both layouts.
    if (!VideoBitmapHeaderOf(type))
        return 0;
    REFERENCE_TIME interval = 0;
    std::memcpy(&interval, type.pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof interval);
    return interval;
}

void SetFrameInterval(MediaType& type, REFERENCE_TIME interval)
{
    if (VideoBitmapHeaderOf(type.Get()))
        std::memcpy(type->pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &interval, sizeof interval);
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
    // A negative height marks a top-down picture and counts by its magnitude. With rows of 1920
    // bytes, a height of -480 gives 1920 * 480 = 921600 bytes.
    const std::int64_t bytes = std::int64_t{DibRowBytes(width, bitCount)} * rows;
    vih.bmiHeader.biSizeImage =
        bytes > 0 && bytes <= std::numeric_limits<LONG>::max() ? static_cast<DWORD>(bytes) : 0;
    // Bits per picture times pictures per second: 921600 bytes at an interval of 400000 (25 a
    // second) give 184320000. The cap keeps the result within a DWORD at very short intervals, and
    // an interval of zero or less leaves the rate at zero.
    if (avgTimePerFrame > 0)
        vih.dwBitRate = static_cast<DWORD>(std::min<long double>(
            0xFFFFFFFFu, (long double)vih.bmiHeader.biSizeImage * 8 * UNITS / avgTimePerFrame));

    MediaType type;
    AM_MEDIA_TYPE& t = type.Get();
    t.majortype = MEDIATYPE_Video;
    t.subtype = subtype;
    // A FOURCC alone does not mean compressed: YV12 has one, but its 12 bits per pixel make its
    // samples fixed in size. MJPG is described with 0 bits, so with its FOURCC as the compression
    // it gets a sample size of 0.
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
    // The format tag goes into the first field of the shared audio GUID, so PCM, tag 1, begins
    // with 00000001.
    t.subtype.Data1 = format.wFormatTag;
    t.bFixedSizeSamples = format.wFormatTag == WAVE_FORMAT_PCM ? TRUE : FALSE;
    t.lSampleSize = format.nBlockAlign;
    // The header takes 18 bytes and the codec data follows directly: 12 extra bytes make a block
    // of 30 with cbSize 12, whatever cbSize the caller's format held.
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
// A bitCount of 0 marks entries without a fixed pixel size, such as the DV formats, and those that
// are no picture format at all.
struct SubtypeEntry {
    GUID subtype;
    const char* name;
    WORD bitCount;
    DWORD compression;
};
constexpr GUID kFourccBase = FourccSubtype('\0', '\0', '\0', '\0');
// The subtypes the picture engines know are described by their own table (VideoSubtype.h);
// these are the others.
const SubtypeEntry kSubtypes[] = {
    {MEDIASUBTYPE_RGB1, "RGB1", 1, BI_RGB},
    {MEDIASUBTYPE_RGB4, "RGB4", 4, BI_RGB},
    {MEDIASUBTYPE_RGB8, "RGB8", 8, BI_RGB},
    {MEDIASUBTYPE_ARGB32, "ARGB32", 32, BI_RGB},
    {MEDIASUBTYPE_Y411, "Y411", 12, MakeFourcc('Y', '4', '1', '1')},
    {MEDIASUBTYPE_Y41P, "Y41P", 12, MakeFourcc('Y', '4', '1', 'P')},
    {MEDIASUBTYPE_Y211, "Y211", 8, MakeFourcc('Y', '2', '1', '1')},
    {MEDIASUBTYPE_YVU9, "YVU9", 9, MakeFourcc('Y', 'V', 'U', '9')},
    {MEDIASUBTYPE_YV12, "YV12", 12, MakeFourcc('Y', 'V', '1', '2')},
    {MEDIASUBTYPE_IYUV, "IYUV", 12, MakeFourcc('I', 'Y', 'U', 'V')},
    {MEDIASUBTYPE_dvsd, "dvsd", 0, MakeFourcc('d', 'v', 's', 'd')},
    {MEDIASUBTYPE_dvhd, "dvhd", 0, MakeFourcc('d', 'v', 'h', 'd')},
    {MEDIASUBTYPE_dvsl, "dvsl", 0, MakeFourcc('d', 'v', 's', 'l')},
    {MEDIASUBTYPE_PCM, "PCM", 0, 0},
    {MEDIASUBTYPE_Avi, "Avi", 0, 0},
};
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
    // With Data1 blanked, the rest must match the common FOURCC tail; only then can Data1 be read
    // as a FOURCC.
    GUID base = subtype;
    base.Data1 = 0;
    return base == kFourccBase ? SubtypeFromFourcc(subtype.Data1) : std::nullopt;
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
    // The reverse of the lookup above: the FOURCC is put into Data1 of the common tail.
    GUID guid = kFourccBase;
    guid.Data1 = InfoOf(subtype).fourcc;
    return guid;
}

VideoSubtypeInfo DescribeVideoSubtype(const GUID& subtype)
{
    if (const std::optional<VideoSubtype> layout = VideoSubtypeOfGuid(subtype)) {
        const VideoSubtypeDetails& details = InfoOf(*layout);
        // MJPG's bits are those of the picture it decodes to; the type itself names none.
        const WORD bitCount = *layout == VideoSubtype::MJPG ? 0 : static_cast<WORD>(details.bitsPerPixel);
        if (!details.isRgb)
            return {bitCount, details.fourcc};
        // RGB565 must say BI_BITFIELDS, because 16-bit BI_RGB means the 5-5-5 layout.
        return {bitCount, *layout == VideoSubtype::RGB565 ? DWORD{BI_BITFIELDS} : DWORD{BI_RGB}};
    }
    for (const SubtypeEntry& e : kSubtypes)
        if (e.subtype == subtype)
            return {e.bitCount, e.compression};
    // An unknown subtype reports 0 bits and its Data1 as the compression, which is the FOURCC if
    // the GUID is of that kind.
    return {0, subtype.Data1};
}

std::string SubtypeName(const GUID& subtype)
{
    if (const std::optional<VideoSubtype> layout = VideoSubtypeOfGuid(subtype))
        return std::string(InfoOf(*layout).name);
    for (const SubtypeEntry& e : kSubtypes)
        if (e.subtype == subtype)
            return e.name;
    // A GUID found in neither table is still printed, so the result identifies the subtype either
    // way.
    return GuidToRegistryString(subtype);
}

} // namespace dshow
