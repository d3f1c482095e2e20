// An audio compressor filter: 16-bit PCM in, one FFmpeg audio encoder's packets out
// (µ-law, A-law, IMA ADPCM, MPEG layer 2 or 3). The output formats are listed and
// chosen through IAMStreamConfig on the filter; the input must have the chosen
// format's rate and channel count.
#pragma once

#include "dshow/filters/CompressorFilter.h"
#include "dshow/media/codecs/AudioEncoder.h"

#include <memory>
#include <mutex>

namespace dshow {

inline constexpr CLSID CLSID_AudioCompressorFilter = MakeGuid("8D41A2E7-0C6B-4F35-B9D8-3E7A15C2F064");

class AudioCompressor final : public CompressorFilter<AudioEncoder>,
                              public IAMStreamConfig,
                              public ISpecifyPropertyPages {
public:
    explicit AudioCompressor(AudioEncoderInfo encoder);

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CompressorFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CompressorFilter::AddRef(); }
    ULONG Release() override { return CompressorFilter::Release(); }

    // IAMStreamConfig over the output formats (WAVEFORMATEX, AUDIO_STREAM_CONFIG_CAPS).
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;
    // The Stream Format page over the output formats.
    HRESULT GetPages(CAUUID* pages) override;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OutputTypesFor(const MediaType& input) override;
    HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props) override;
    HRESULT MakeEncoder(std::unique_ptr<AudioEncoder>& encoder) override;

private:
    std::size_t Chosen() const;

    const AudioEncoderInfo info_;
    const std::vector<AviAudioFormat> formats_;
    const std::vector<MediaType> types_; // formats_ as media types
    mutable std::mutex choiceLock_;
    std::size_t chosen_ = 0;
};

// The media type (FORMAT_WaveFormatEx) of a compressed audio format.
MediaType CompressedAudioType(const AviAudioFormat& format);

// A new compressor filter for one of AvailableAudioEncoders(), queried for riid.
HRESULT CreateAudioCompressor(const AudioEncoderInfo& encoder, REFIID riid, void** ppv);

} // namespace dshow
