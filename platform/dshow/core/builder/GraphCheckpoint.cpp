/*
 * Records the filters of a graph and the peer of each of their pins, so that a failed build can be
 * undone. Restore removes filters added since and breaks connections that differ from the recorded
 * ones, but it does not reconnect pins or put back removed filters.
 */
#include "dshow/core/builder/GraphCheckpoint.h"

#include "dshow/core/graph/PinQueries.h"

#include <algorithm>

namespace dshow {
namespace {

bool Holds(const std::vector<ComPtr<IBaseFilter>>& filters, IBaseFilter* filter)
{
    return std::any_of(filters.begin(), filters.end(),
                       [&](const ComPtr<IBaseFilter>& f) { return IsSameObject(f.Get(), filter); });
}

void Unlink(IFilterGraph& graph, IPin* pin)
{
    // The peer is fetched first, because it can no longer be asked for once the pin is
    // disconnected. Each end is disconnected separately.
    if (ComPtr<IPin> peer = PeerOf(pin)) {
        graph.Disconnect(peer.Get());
        graph.Disconnect(pin);
    }
}

} // namespace

bool IsInGraph(IFilterGraph* graph, IBaseFilter* filter) { return filter && Holds(FiltersOf(graph), filter); }

GraphCheckpoint::GraphCheckpoint(IFilterGraph& graph) : graph_(graph), filters_(FiltersOf(&graph))
{
    for (const ComPtr<IBaseFilter>& filter : filters_)
        for (ComPtr<IPin>& pin : PinsOf(filter.Get())) {
            ComPtr<IPin> peer = PeerOf(pin.Get());
            // Unconnected pins are recorded too, with an empty peer, so that Restore also examines
            // connections made on them later.
            links_.push_back({std::move(pin), std::move(peer)});
        }
}

void GraphCheckpoint::Restore()
{
    for (const ComPtr<IBaseFilter>& filter : FiltersOf(&graph_))
        if (!Holds(filters_, filter.Get())) {
            for (const ComPtr<IPin>& pin : PinsOf(filter.Get()))
                Unlink(graph_, pin.Get());
            graph_.RemoveFilter(filter.Get());
        }
    for (const Link& link : links_) {
        ComPtr<IPin> now = PeerOf(link.pin.Get());
        if (now && !IsSameObject(now.Get(), link.peer.Get()))
            Unlink(graph_, link.pin.Get());
    }
}

} // namespace dshow
