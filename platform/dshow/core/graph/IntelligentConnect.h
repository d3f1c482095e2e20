// Connecting and rendering through the graph's public calls: a direct connection first,
// then one or two transforms from the registry, best merit first. A transform that was
// added but did not lead to a connection is removed again before the next one is tried.
#pragma once

#include "dshow/core/Interfaces.h"
#include "dshow/core/graph/TransformRegistry.h"

namespace dshow {

class IntelligentConnect {
public:
    explicit IntelligentConnect(IGraphBuilder& graph) : graph_(graph) {}

    HRESULT Connect(IPin* out, IPin* in);
    // Connects `out` to a new default renderer of its major type, inserting transforms
    // where needed; a type no renderer takes (an interleaved stream) is split first.
    HRESULT Render(IPin* out);

private:
    static constexpr int kMaxTransforms = 2;

    HRESULT ConnectThrough(IPin* out, IPin* in, int transformsLeft);
    HRESULT ConnectToRenderer(IPin* out);
    HRESULT RenderThrough(IPin* out, int transformsLeft);
    // Adds a new filter of the class to the graph; null when that fails.
    ComPtr<IBaseFilter> AddNew(REFCLSID clsid, const std::u16string& name);
    HRESULT ConnectToAnyInput(IPin* out, IBaseFilter* filter, int transformsLeft);

    IGraphBuilder& graph_;
};

} // namespace dshow
