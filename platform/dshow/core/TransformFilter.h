// Base of filters that read each input sample and write a new one into a buffer of
// their output's pool (converters, decoders). The output's types derive from the
// connected input type, so the output connects once the input is connected.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"

namespace dshow {

class TransformFilter : public BaseFilter {
public:
    InputPin& Input() const;
    OutputPin& Output() const;

protected:
    explicit TransformFilter(const CLSID& clsid);

    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& type) = 0;
    // The output types for this input type, best first.
    virtual std::vector<MediaType> OutputTypesFor(const MediaType& input) = 0;
    // Whether this input type can become this output type. By default: the output is
    // one of OutputTypesFor(input).
    virtual HRESULT CheckTransform(const MediaType& input, const AM_MEDIA_TYPE& output);
    // Writes `out` from `in` on the streaming thread, including its actual data length.
    // Times and flags are already copied. S_OK delivers `out`, S_FALSE drops it; a failure
    // is reported (EC_ERRORABORT, once a run) and refuses the sample.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
    // Shapes the output pool; by default two buffers of the output type's sample size.
    virtual HRESULT DecideBufferSize(ALLOCATOR_PROPERTIES& props);

private:
    class In;
    class Out;
    HRESULT ReceiveSample(IMediaSample* in);

    In* input_;
    Out* output_;
};

} // namespace dshow
