// A renderer that takes any type and discards every sample: the end of a branch that
// must run but whose output nobody looks at.
#pragma once

#include "dshow/core/RendererFilter.h"

namespace dshow {

class NullRenderer final : public RendererFilter {
public:
    NullRenderer();

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
};

} // namespace dshow
