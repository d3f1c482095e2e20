// Converts uncompressed video (YUY2, UYVY, YVYU, I420, NV12, RGB555, RGB565, RGB24,
// RGB32) into bottom-up RGB24 or RGB32 DIBs of the same size, for renderers and grabbers
// that take RGB only. Intelligent connect inserts it between a raw source and such a pin.
#pragma once

#include "dshow/core/TransformFilter.h"
#include "dshow/core/graph/TransformRegistry.h"

#include <memory>

namespace dshow {

class PixelConverter;

class ColourSpaceConverter final : public TransformFilter {
public:
    ColourSpaceConverter();
    ~ColourSpaceConverter() override;

    static TransformEntry Registration();

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OutputTypesFor(const MediaType& input) override;
    // Sets the conversion up for the connected types before streaming can start.
    HRESULT OnStart() override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    std::unique_ptr<PixelConverter> converter_; // changes only while stopped
};

} // namespace dshow
