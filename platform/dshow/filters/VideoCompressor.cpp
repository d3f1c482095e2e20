/*
 * Turns raw video into frames of one chosen encoder and keeps the user's settings for it.
 * RawLayoutOf is the gate: input checks, encoder creation and buffer sizing all read the input
 * type through it, so they agree on what is accepted. OutputTypesFor and MakeEncoder both go
 * through CreateEncoder, the first only to learn the output format. The settings are shared by the
 * dialog, the state calls and encoder creation, and are copied in and out under settingsLock_.
 */
#include "dshow/filters/VideoCompressor.h"

#include "dshow/core/Errors.h"
#include "winapi/Dialogs.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace dshow {
namespace {

std::optional<RawFrameLayout> RawLayoutOf(const AM_MEDIA_TYPE& type)
{
    // The size and pointer checks must come before the cast below; a short or null format block
    // would otherwise be read out of bounds.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo ||
        type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat)
        return std::nullopt;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    RawFrameLayout layout;
    if (type.subtype == MEDIASUBTYPE_RGB24)
        layout.format = RawPixelFormat::Rgb24;
    else if (type.subtype == MEDIASUBTYPE_RGB32)
        layout.format = RawPixelFormat::Rgb32;
    else if (type.subtype == MEDIASUBTYPE_YUY2)
        layout.format = RawPixelFormat::Yuy2;
    else
        return std::nullopt;
    // Top-down RGB is not what capture pins deliver; the layouts here are bottom-up.
    if (info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight <= 0)
        return std::nullopt;
    layout.width = info->bmiHeader.biWidth;
    layout.height = info->bmiHeader.biHeight;
    return layout;
}

// The input's frame interval, or 30 frames a second for an input that names none.
REFERENCE_TIME EncodingInterval(const MediaType& input)
{
    const REFERENCE_TIME interval = FrameIntervalOf(input.Get());
    // UNITS is one second in 100 ns steps, so the fallback is 10,000,000 / 30 = 333,333.
    return interval > 0 ? interval : UNITS / 30;
}

MediaType CompressedType(const AviVideoFormat& format, const RawFrameLayout& input, REFERENCE_TIME interval)
{
    // VIDEOINFOHEADER ends with its BITMAPINFOHEADER, so extradata appended to the block lies
    // directly behind that header, where decoders look for it.
    std::vector<BYTE> block(sizeof(VIDEOINFOHEADER) + format.extradata.size());
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = interval;
    // biSize counts the extradata too: 10 bytes of it give 40 + 10 = 50, which tells a reader how
    // many bytes follow the plain header.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER) + static_cast<DWORD>(format.extradata.size());
    info.bmiHeader.biWidth = format.width;
    info.bmiHeader.biHeight = format.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = format.bitCount;
    info.bmiHeader.biCompression = format.compression;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(RawFrameSize(input));
    std::memcpy(block.data(), &info, sizeof info);
    std::copy(format.extradata.begin(), format.extradata.end(), block.begin() + sizeof info);

    MediaType type;
    type->majortype = MEDIATYPE_Video;
    // The FOURCC is taken apart from its lowest byte up, the order in which MakeFourcc packs it.
    type->subtype = FourccSubtype(static_cast<char>(format.compression & 0xFF),
                                  static_cast<char>(format.compression >> 8 & 0xFF),
                                  static_cast<char>(format.compression >> 16 & 0xFF),
                                  static_cast<char>(format.compression >> 24 & 0xFF));
    type->bFixedSizeSamples = FALSE;
    type->bTemporalCompression = TRUE;
    type->lSampleSize = 0;
    type.SetFormat(FORMAT_VideoInfo, block.data(), block.size());
    return type;
}

} // namespace

VideoCompressor::VideoCompressor(VideoEncoderInfo encoder)
    : CompressorFilter(CLSID_VideoCompressorFilter), info_(std::move(encoder))
{
}

HRESULT VideoCompressor::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMVfwCompressDialogs) {
        *ppv = static_cast<IAMVfwCompressDialogs*>(this);
        AddRef();
        return S_OK;
    }
    return CompressorFilter::QueryExtraInterface(riid, ppv);
}

VideoEncoderSettings VideoCompressor::Settings() const
{
    // Returns a copy, so callers work on a consistent pair of values without the lock. The mutex
    // is not recursive: never call this while holding it.
    std::lock_guard lock(settingsLock_);
    return settings_;
}

HRESULT VideoCompressor::CreateEncoder(const MediaType& input, std::unique_ptr<VideoEncoder>& encoder) const
{
    const auto layout = RawLayoutOf(input.Get());
    if (!layout)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return VideoEncoder::Create(info_.codec, *layout, EncodingInterval(input), Settings(), encoder);
}

// S_FALSE is a success code, so a caller has to compare with S_OK to see a refusal.
HRESULT VideoCompressor::CheckInputType(const AM_MEDIA_TYPE& type) { return RawLayoutOf(type) ? S_OK : S_FALSE; }

std::vector<MediaType> VideoCompressor::OutputTypesFor(const MediaType& input)
{
    // The output type needs the encoder's own compression code and extradata, so an encoder is
    // created just to ask for them and dropped on return. No encoder means no output types.
    std::unique_ptr<VideoEncoder> probe;
    if (FAILED(CreateEncoder(input, probe)))
        return {};
    // The layout can be dereferenced because CreateEncoder has already failed for an input without
    // one.
    return {CompressedType(probe->OutputFormat(), *RawLayoutOf(input.Get()), EncodingInterval(input))};
}

HRESULT VideoCompressor::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    // A coded frame of noise can outgrow the raw one; leave room for that.
    const auto layout = RawLayoutOf(Input().ConnectionType().Get());
    const LONG raw = layout ? static_cast<LONG>(RawFrameSize(*layout)) : 0;
    // A raw frame of 921,600 bytes asks for 1,847,296. Larger requests already in props are kept.
    props.cbBuffer = std::max<LONG>(props.cbBuffer, raw * 2 + 4096);
    props.cBuffers = std::max<LONG>(props.cBuffers, 3);
    return S_OK;
}

HRESULT VideoCompressor::MakeEncoder(std::unique_ptr<VideoEncoder>& encoder)
{
    return CreateEncoder(Input().ConnectionType(), encoder);
}

HRESULT VideoCompressor::ShowDialog(int dialog, HWND owner)
{
    if (dialog == VfwCompressDialog_QueryConfig)
        return S_OK;
    if (dialog == VfwCompressDialog_QueryAbout)
        return S_FALSE;
    if (dialog != VfwCompressDialog_Config)
        return E_INVALIDARG;
    // The dialog works on a copy and runs without settingsLock_, so encoder creation and state
    // calls are not blocked while the user decides.
    const VideoEncoderSettings current = Settings();
    winapi::DialogRequest request;
    request.kind = winapi::DialogKind::DeviceDialog;
    request.owner = owner;
    request.caption = info_.friendlyName;
    request.fields = {{"Quality", current.quality, 1, 100, {}},
                      {"Key frame every (frames)", current.keyFrameInterval, 1, 65535, {}}};
    const winapi::DialogAnswer answer = winapi::ShowDialog(request);
    if (answer.result != IDOK)
        return S_FALSE;
    if (answer.fields.size() != request.fields.size())
        return E_FAIL;
    // Answers are matched by position: quality first, key-frame interval second, as in
    // request.fields.
    const VideoEncoderSettings chosen{answer.fields[0].value, answer.fields[1].value};
    if (!IsValid(chosen))
        return E_INVALIDARG;
    std::lock_guard lock(settingsLock_);
    settings_ = chosen;
    return S_OK;
}

HRESULT VideoCompressor::GetState(LPVOID state, int* size)
{
    if (!size)
        return E_POINTER;
    const std::vector<std::uint8_t> bytes = SaveState(Settings());
    // A null buffer is a size query. Otherwise size gives the buffer's capacity on entry and the
    // bytes written on return.
    if (!state) {
        *size = static_cast<int>(bytes.size());
        return S_OK;
    }
    if (*size < static_cast<int>(bytes.size()))
        return E_INVALIDARG;
    std::memcpy(state, bytes.data(), bytes.size());
    *size = static_cast<int>(bytes.size());
    return S_OK;
}

HRESULT VideoCompressor::SetState(LPVOID state, int size)
{
    if (!state)
        return E_POINTER;
    // Checked before the cast to size_t, which would turn -1 into a huge length.
    if (size < 0)
        return E_INVALIDARG;
    // State is loaded into a local copy, so a failing LoadState leaves settings_ as it was.
    VideoEncoderSettings loaded = Settings();
    if (HRESULT hr = LoadState({static_cast<const std::uint8_t*>(state), static_cast<std::size_t>(size)}, loaded);
        FAILED(hr))
        return hr;
    std::lock_guard lock(settingsLock_);
    settings_ = loaded;
    return S_OK;
}

HRESULT VideoCompressor::SendDriverMessage(int, LONG, LONG) { return E_NOTIMPL; }

HRESULT CreateVideoCompressor(const VideoEncoderInfo& encoder, REFIID riid, void** ppv)
{
    // The ComPtr gives up its reference on return; after a successful query the filter lives on
    // through the one in ppv.
    ComPtr<VideoCompressor> filter(new VideoCompressor(encoder));
    return filter->QueryInterface(riid, ppv);
}

} // namespace dshow
