// Base of filters that work on samples where they are and pass the same sample on:
// no copy and no pool of their own, unless the samples are shared with another branch
// (read-only): then each is copied into a pool of the filter's own and the copy is worked
// on. The output offers exactly the input's type, so the output connects once the input is
// connected.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/InputPin.h"
#include "dshow/core/OutputPin.h"

namespace dshow {

class InPlaceTransformFilter : public BaseFilter {
public:
    InputPin& Input() const;
    OutputPin& Output() const;

protected:
    explicit InPlaceTransformFilter(const CLSID& clsid);

    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& type) = 0;
    // Works on the sample on the streaming thread. S_OK passes it on, S_FALSE drops it.
    virtual HRESULT TransformInPlace(IMediaSample* sample) = 0;

private:
    class In;
    class Out;
    HRESULT ReceiveSample(IMediaSample* sample);
    HRESULT CopyForWriting(IMediaSample& shared, ComPtr<IMediaSample>& copy);

    In* input_;
    Out* output_;
};

} // namespace dshow
