// What a graph looked like before a building step, so a step that fails half way can put
// it back: filters added since are removed, connections made since between the filters
// that were there are broken again.
#pragma once

#include "dshow/core/Interfaces.h"

#include <vector>

namespace dshow {

bool IsInGraph(IFilterGraph* graph, IBaseFilter* filter);

class GraphCheckpoint {
public:
    explicit GraphCheckpoint(IFilterGraph& graph);
    void Restore();

private:
    struct Link {
        ComPtr<IPin> pin;
        ComPtr<IPin> peer; // null when the pin was free
    };

    IFilterGraph& graph_;
    std::vector<ComPtr<IBaseFilter>> filters_;
    std::vector<Link> links_;
};

} // namespace dshow
