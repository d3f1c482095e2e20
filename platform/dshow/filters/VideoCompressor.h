// A video compressor filter: raw capture frames (RGB24, RGB32, YUY2 in FORMAT_VideoInfo)
// in, frames of one FFmpeg encoder out, as AVI carries them. The user's settings
// (quality, key-frame interval) are offered through IAMVfwCompressDialogs: a
// configuration dialog and the settings as state bytes. New settings apply from the
// next start.
#pragma once

#include "dshow/filters/CompressorFilter.h"
#include "dshow/media/codecs/VideoEncoder.h"

#include <memory>
#include <mutex>

namespace dshow {

inline constexpr CLSID CLSID_VideoCompressorFilter = MakeGuid("2F6C8D13-9B4A-4E7F-A1C2-5D3E8F90B7A4");

class VideoCompressor final : public CompressorFilter<VideoEncoder>, public IAMVfwCompressDialogs {
public:
    explicit VideoCompressor(VideoEncoderInfo encoder);

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CompressorFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CompressorFilter::AddRef(); }
    ULONG Release() override { return CompressorFilter::Release(); }

    // IAMVfwCompressDialogs. ShowDialog: Config and QueryConfig; GetState/SetState: the
    // settings' state bytes (a version byte first); unknown or short state is refused
    // and changes nothing.
    HRESULT ShowDialog(int dialog, HWND owner) override;
    HRESULT GetState(LPVOID state, int* size) override;
    HRESULT SetState(LPVOID state, int size) override;
    HRESULT SendDriverMessage(int message, LONG data1, LONG data2) override;

    VideoEncoderSettings Settings() const;
    const VideoEncoderInfo& Encoder() const { return info_; }

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OutputTypesFor(const MediaType& input) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override;
    HRESULT MakeEncoder(std::unique_ptr<VideoEncoder>& encoder) override;

private:
    HRESULT CreateEncoder(const MediaType& input, std::unique_ptr<VideoEncoder>& encoder) const;

    const VideoEncoderInfo info_;
    mutable std::mutex settingsLock_;
    VideoEncoderSettings settings_;
};

// A new compressor filter for one of AvailableVideoEncoders(), queried for riid.
HRESULT CreateVideoCompressor(const VideoEncoderInfo& encoder, REFIID riid, void** ppv);

} // namespace dshow
