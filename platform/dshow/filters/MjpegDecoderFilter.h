// Decodes Motion-JPEG video into bottom-up RGB24 or RGB32 DIBs of the same size.
// Intelligent connect inserts it after cameras that deliver MJPG.
#pragma once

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
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    std::unique_ptr<MjpegDecoder> decoder_; // changes only while stopped
    int width_ = 0;
    int height_ = 0;
    std::size_t pictureSize_ = 0;
};

} // namespace dshow
