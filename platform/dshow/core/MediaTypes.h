// Media type records and format blocks in their Windows layouts, and helpers that copy
// and free them. Format blocks handed across interfaces come from the task allocator,
// so callers free them with CoTaskMemFree (or FreeMediaType-style helpers).
#pragma once

#include "com/Unknown.h"
#include "dshow/core/Guids.h"
#include "dshow/media/VideoSubtype.h"
#include "winapi/Gdi.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Stream time in 100-nanosecond units.
using REFERENCE_TIME = LONGLONG;
inline constexpr REFERENCE_TIME MAX_TIME = 0x7FFFFFFFFFFFFFFFll;
inline constexpr REFERENCE_TIME UNITS = 10000000; // per second

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44 && offsetof(AM_MEDIA_TYPE, pUnk) == 64);
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == 72 && offsetof(AM_MEDIA_TYPE, pbFormat) == 80);
static_assert(sizeof(AM_MEDIA_TYPE) == 88);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40 && offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER2, dwControlFlags) == 64 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize; // bytes of codec data that follow the record
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18 && offsetof(WAVEFORMATEX, cbSize) == 16);

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_ALAW = 6;
inline constexpr WORD WAVE_FORMAT_MULAW = 7;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x11;
inline constexpr WORD WAVE_FORMAT_MPEG = 0x50;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x55;

struct DVINFO {
    DWORD dwDVAAuxSrc;
    DWORD dwDVAAuxCtl;
    DWORD dwDVAAuxSrc1;
    DWORD dwDVAAuxCtl1;
    DWORD dwDVVAuxSrc;
    DWORD dwDVVAuxCtl;
    DWORD dwDVReserved[2];
};
static_assert(sizeof(DVINFO) == 32);

struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, ShrinkTapsY) == 96);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

struct AUDIO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG MinimumChannels;
    ULONG MaximumChannels;
    ULONG ChannelsGranularity;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG BitsPerSampleGranularity;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
    ULONG SampleFrequencyGranularity;
};
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

namespace dshow {

// Deep copy: the format block is duplicated with the task allocator, pUnk gains a reference.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Frees the format block and pUnk of a record and empties them; the record stays.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);
// A record allocated with the task allocator holding a copy of `source` (nullptr on failure),
// as interfaces hand them out; the caller frees it with DeleteMediaTypeRecord.
AM_MEDIA_TYPE* CreateMediaTypeRecord(const AM_MEDIA_TYPE& source);
void DeleteMediaTypeRecord(AM_MEDIA_TYPE* type);

// An owning media type value for use inside the layer.
class MediaType {
public:
    MediaType();
    MediaType(const AM_MEDIA_TYPE& type);
    MediaType(const MediaType& other);
    MediaType(MediaType&& other) noexcept;
    MediaType& operator=(const MediaType& other);
    MediaType& operator=(MediaType&& other) noexcept;
    ~MediaType();

    const AM_MEDIA_TYPE& Get() const { return type_; }
    AM_MEDIA_TYPE& Get() { return type_; }
    const AM_MEDIA_TYPE* operator->() const { return &type_; }
    AM_MEDIA_TYPE* operator->() { return &type_; }

    // Replaces the format block with a copy of `size` bytes at `format`.
    void SetFormat(const GUID& formatType, const void* format, std::size_t size);
    template <class Block>
    Block* FormatAs() const
    {
        return type_.cbFormat >= sizeof(Block) ? reinterpret_cast<Block*>(type_.pbFormat) : nullptr;
    }

    // The VIDEOINFOHEADER or VIDEOINFOHEADER2 bitmap header, or nullptr.
    const BITMAPINFOHEADER* VideoBitmapHeader() const;
    const WAVEFORMATEX* WaveFormat() const;

    // Same major type, subtype, format type and format bytes.
    friend bool operator==(const MediaType& a, const MediaType& b);

private:
    AM_MEDIA_TYPE type_;
};

// The VIDEOINFOHEADER or VIDEOINFOHEADER2 bitmap header of a type, or nullptr.
const BITMAPINFOHEADER* VideoBitmapHeaderOf(const AM_MEDIA_TYPE& type);
// AvgTimePerFrame of a VIDEOINFOHEADER or VIDEOINFOHEADER2 type; 0 for others.
REFERENCE_TIME FrameIntervalOf(const AM_MEDIA_TYPE& type);
// Sets it; a type of another format is left alone.
void SetFrameInterval(MediaType& type, REFERENCE_TIME interval);

// Builders for the types the layer's filters offer.
MediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD compression,
                        REFERENCE_TIME avgTimePerFrame);
// The format block is `format` followed by `extra`, its cbSize set to the extra length.
MediaType MakeAudioType(const WAVEFORMATEX& format, std::span<const BYTE> extra = {});
// Bits per pixel and DIB compression of an uncompressed video subtype (0 bits when unknown).
struct VideoSubtypeInfo {
    WORD bitCount;
    DWORD compression;
};
VideoSubtypeInfo DescribeVideoSubtype(const GUID& subtype);

// The picture layout a subtype GUID names, and back: FOURCC subtypes carry the FOURCC in
// Data1, the RGB subtypes have GUIDs of their own.
std::optional<VideoSubtype> VideoSubtypeOfGuid(const GUID& subtype);
GUID GuidOfVideoSubtype(VideoSubtype subtype);

// Subtype name for diagnostics ("YUY2", "RGB24", or the registry spelling).
std::string SubtypeName(const GUID& subtype);

} // namespace dshow
