/*
 * Checks the arguments of the builder's calls and passes most of the work to free functions;
 * FindPin alone chooses between two ways of searching. The state the calls share is graph_, which
 * is either set by SetFiltergraph or created by Graph when it is first needed. GetFiltergraph,
 * SetOutputFileName and RenderStream create it that way, while ControlStream uses only a graph
 * that is already there. A caller with a graph of its own must therefore call SetFiltergraph
 * before those three.
 */
#include "dshow/core/builder/CaptureGraphBuilder.h"

#include "com/ClassTable.h"
#include "dshow/core/Errors.h"
#include "dshow/core/builder/CaptureFiles.h"
#include "dshow/core/builder/FileOutput.h"
#include "dshow/core/builder/InterfaceSearch.h"
#include "dshow/core/builder/PinSearch.h"
#include "dshow/core/builder/StreamControl.h"
#include "dshow/core/builder/StreamRendering.h"

namespace dshow {

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph)
{
    if (!graph)
        return E_POINTER;
    // The graph can be set only once, and one created on demand counts too: after a successful
    // GetFiltergraph this call fails. Chains already built thus never end up in a different graph
    // from later ones.
    if (graph_)
        return E_UNEXPECTED;
    graph_ = graph;
    return S_OK;
}

HRESULT CaptureGraphBuilder::Graph(ComPtr<IGraphBuilder>& graph)
{
    if (!graph_) {
        // The new graph is stored in the member, so that later calls build in the same one.
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph_.PutVoid());
        if (FAILED(hr))
            return hr;
    }
    graph = graph_;
    return S_OK;
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph)
{
    if (!graph)
        return E_POINTER;
    *graph = nullptr;
    ComPtr<IGraphBuilder> current;
    HRESULT hr = Graph(current);
    return FAILED(hr) ? hr : current.CopyTo(graph);
}

HRESULT CaptureGraphBuilder::SetOutputFileName(const GUID* type, LPCOLESTR fileName, IBaseFilter** mux,
                                               IFileSinkFilter** sink)
{
    if (!type || !fileName || !mux)
        return E_POINTER;
    *mux = nullptr;
    // The sink is optional, unlike the multiplexer; when asked for, it is cleared first so that a
    // failure leaves no stale pointer.
    if (sink)
        *sink = nullptr;
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = Graph(graph);
    return FAILED(hr) ? hr : SetUpFileOutput(*graph, *type, fileName, mux, sink);
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                           void** ppv)
{
    return FindInterfaceNear(category, type, filter, riid, ppv);
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink)
{
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = Graph(graph);
    return FAILED(hr) ? hr : RenderStreamIn(*graph, category, type, source, intermediate, sink);
}

HRESULT CaptureGraphBuilder::ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                           REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                           WORD stopCookie)
{
    if (!category)
        return E_POINTER;
    // Either a filter or an existing graph is enough. No graph is created here, since a new one
    // would hold no stream to control.
    if (!filter && !graph_)
        return E_FAIL;
    return ControlStreams(graph_.Get(), *category, type, filter, start, stop, startCookie, stopCookie);
}

HRESULT CaptureGraphBuilder::AllocCapFile(LPCOLESTR fileName, DWORDLONG size) { return PreallocateFile(fileName, size); }

HRESULT CaptureGraphBuilder::CopyCaptureFile(LPOLESTR oldName, LPOLESTR newName, int,
                                             IAMCopyCaptureFileProgress* callback)
{
    return CopyAviData(oldName, newName, callback);
}

HRESULT CaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                                     const GUID* type, BOOL unconnected, int index, IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    if (!source)
        return E_POINTER;
    PinCriteria criteria{direction, category, type, unconnected != FALSE};
    ComPtr<IPin> given;
    // A source that is itself a pin is the only candidate: it meets the criteria or the call
    // fails, and index plays no part.
    if (SUCCEEDED(source->QueryInterface(IID_IPin, given.PutVoid())) && given)
        return criteria.Matches(given.Get()) ? given.CopyTo(pin) : E_FAIL;
    ComPtr<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.PutVoid())))
        return E_FAIL;
    ComPtr<IPin> found = FindMatchingPin(filter.Get(), criteria, index);
    return found ? found.CopyTo(pin) : E_FAIL;
}

} // namespace dshow
