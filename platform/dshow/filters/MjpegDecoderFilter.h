// Decodes Motion-JPEG video into bottom-up RGB24 or RGB32 DIBs of the same size.
// Intelligent connect inserts it after cameras that deliver MJPG. A frame it cannot decode
// whole is dropped, and counted as dropped by the live source upstream, unless it came from
// a preview output: the preview's losses are not the captured stream's.
#pragma once

#include "dshow/core/DropReport.h"
#include "dshow/core/TransformFilter.h"
#include "dshow/core/graph/TransformRegistry.h"

#include <memory>

namespace dshow {

class MjpegDecoder;

class MjpegDecoderFilter final : public TransformFilter {
public:
    MjpegDecoderFilter();
    ~MjpegDecoderFilter() override;

    static TransformEntry Registration();

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OutputTypesFor(const MediaType& input) override;
    // Opens the decoder for the connected types before streaming can start.
    HRESULT OnStart() override;
    void OnStop() override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    std::unique_ptr<MjpegDecoder> decoder_; // changes only while stopped
    int width_ = 0;
    int height_ = 0;
    std::size_t pictureSize_ = 0;
    ComPtr<IDropReport> dropReport_; // set while running
};

} // namespace dshow
