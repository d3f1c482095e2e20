/*
 * Accepts any media type and reports success for each sample without reading it.
 */
#include "dshow/filters/NullRenderer.h"

namespace dshow {

NullRenderer::NullRenderer() : RendererFilter(CLSID_NullRenderer) {}

HRESULT NullRenderer::CheckMediaType(const AM_MEDIA_TYPE&) { return S_OK; }

HRESULT NullRenderer::DoRenderSample(IMediaSample*) { return S_OK; }

} // namespace dshow
