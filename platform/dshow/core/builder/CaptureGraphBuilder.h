// The capture graph builder: builds capture and preview chains in a filter graph, finds
// interfaces and pins around a capture filter, sets up the AVI file output, controls
// capture streams, and preallocates and copies capture files.
//
// It holds a counted reference to its graph; the graph knows nothing of it.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

namespace dshow {

class CaptureGraphBuilder : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    // Without SetFiltergraph the builder makes a graph of its own.
    HRESULT GetFiltergraph(IGraphBuilder** graph) override;
    HRESULT SetOutputFileName(const GUID* type, LPCOLESTR fileName, IBaseFilter** mux,
                              IFileSinkFilter** sink) override;
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                          void** ppv) override;
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) override;
    HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                          REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) override;
    HRESULT AllocCapFile(LPCOLESTR fileName, DWORDLONG size) override;
    // Cancelling by the Escape key is not offered: allowEscAbort is ignored.
    HRESULT CopyCaptureFile(LPOLESTR oldName, LPOLESTR newName, int allowEscAbort,
                            IAMCopyCaptureFileProgress* callback) override;
    HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                    BOOL unconnected, int index, IPin** pin) override;

private:
    HRESULT Graph(ComPtr<IGraphBuilder>& graph);

    ComPtr<IGraphBuilder> graph_;
};

} // namespace dshow
