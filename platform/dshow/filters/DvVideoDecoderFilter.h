// The DV Video Decoder (CLSID_DVVideoCodec): DV video in; RGB24, RGB32 or YUY2 out at
// the display size IIPDVDec selects (1000 full, 1001 half, 1002 quarter, 1003 DC).
// A new size applies to the next connection of the output.
#pragma once

#include "dshow/core/TransformFilter.h"
#include "dshow/core/graph/TransformRegistry.h"
#include "dshow/media/codecs/DvVideoDecoder.h"

#include <atomic>
#include <memory>

namespace dshow {

class DvVideoDecoderFilter final : public TransformFilter, public IIPDVDec {
public:
    DvVideoDecoderFilter();
    static TransformEntry Registration();

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return TransformFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return TransformFilter::AddRef(); }
    ULONG Release() override { return TransformFilter::Release(); }

    HRESULT get_IPDisplay(int* displayPix) override;
    HRESULT put_IPDisplay(int displayPix) override;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OutputTypesFor(const MediaType& input) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT OnStart() override;
    void OnStop() override;

private:
    std::atomic<int> resolution_{DVRESOLUTION_FULL};
    std::unique_ptr<DvVideoDecoder> decoder_; // there while the filter runs connected
};

} // namespace dshow
