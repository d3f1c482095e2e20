/*
 * Adds a multiplexer to a graph, with a file writer behind it if needed, and gives the file name
 * to whichever of them is the sink. Build takes the steps in order and stops at the first failure.
 * SetUpFileOutput takes a checkpoint before Build and restores it on failure, so no half-built
 * chain stays in the graph, and it fills the caller's pointers only on success.
 */
#include "dshow/core/builder/FileOutput.h"

#include "com/ClassTable.h"
#include "dshow/core/Errors.h"
#include "dshow/core/builder/GraphCheckpoint.h"
#include "dshow/core/graph/PinQueries.h"

namespace dshow {
namespace {

HRESULT Create(REFCLSID clsid, ComPtr<IBaseFilter>& filter)
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
}

HRESULT ConnectFirstPins(IGraphBuilder& graph, IBaseFilter* from, IBaseFilter* to)
{
    std::vector<ComPtr<IPin>> outs = PinsOf(from, PINDIR_OUTPUT);
    std::vector<ComPtr<IPin>> ins = PinsOf(to, PINDIR_INPUT);
    if (outs.empty() || ins.empty())
        return VFW_E_CANNOT_CONNECT;
    return graph.Connect(outs.front().Get(), ins.front().Get());
}

HRESULT Build(IGraphBuilder& graph, const GUID& type, LPCOLESTR fileName, ComPtr<IBaseFilter>& mux,
              ComPtr<IFileSinkFilter>& sink)
{
    const bool avi = type == MEDIASUBTYPE_Avi;
    // MEDIASUBTYPE_Avi selects the AVI multiplexer; any other GUID is itself used as the class id
    // of the multiplexer to create.
    HRESULT hr = Create(avi ? CLSID_AviDest : type, mux);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph.AddFilter(mux.Get(), avi ? u"AVI Mux" : u"Mux")))
        return hr;
    // A multiplexer that offers IFileSinkFilter is the sink itself, so the chain ends here without
    // a writer.
    if (SUCCEEDED(mux->QueryInterface(IID_IFileSinkFilter, sink.PutVoid())) && sink)
        return sink->SetFileName(fileName, nullptr);

    ComPtr<IBaseFilter> writer;
    if (FAILED(hr = Create(CLSID_FileWriter, writer)) || FAILED(hr = graph.AddFilter(writer.Get(), u"File Writer")))
        return hr;
    if (FAILED(hr = ConnectFirstPins(graph, mux.Get(), writer.Get())))
        return hr;
    if (FAILED(hr = writer->QueryInterface(IID_IFileSinkFilter, sink.PutVoid())))
        return hr;
    return sink->SetFileName(fileName, nullptr);
}

} // namespace

HRESULT SetUpFileOutput(IGraphBuilder& graph, const GUID& type, LPCOLESTR fileName, IBaseFilter** mux,
                        IFileSinkFilter** sink)
{
    GraphCheckpoint before(graph);
    ComPtr<IBaseFilter> newMux;
    ComPtr<IFileSinkFilter> newSink;
    HRESULT hr = Build(graph, type, fileName, newMux, newSink);
    if (FAILED(hr)) {
        // These references go before Restore, so that they do not keep the new filters alive once
        // the graph has removed them.
        newSink = nullptr;
        newMux = nullptr;
        before.Restore();
        return hr;
    }
    *mux = newMux.Detach();
    if (sink)
        *sink = newSink.Detach();
    return S_OK;
}

} // namespace dshow
