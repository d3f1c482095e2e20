/*
 * Orders filters by a depth-first walk along output pins, adding each filter only after everything
 * it feeds. For source, transform and renderer the result is renderer, transform, source, wherever
 * the walk starts. Starting from each filter in turn also covers separate chains.
 */
#include "dshow/core/graph/StreamOrder.h"

#include "dshow/core/graph/PinQueries.h"

#include <algorithm>

namespace dshow {
namespace {

class Walk {
public:
    explicit Walk(const std::vector<ComPtr<IBaseFilter>>& members) : members_(members) {}

    void Visit(IBaseFilter* filter)
    {
        // Replaces the pointer by the one held in the member list, so the visited check can
        // compare raw pointers.
        IBaseFilter* member = MemberFor(filter);
        if (!member || std::find(visited_.begin(), visited_.end(), member) != visited_.end())
            return;
        // Marked before going downstream, so a loop of connections ends here instead of recursing
        // forever.
        visited_.push_back(member);
        for (const ComPtr<IPin>& out : PinsOf(member, PINDIR_OUTPUT))
            if (ComPtr<IPin> peer = PeerOf(out.Get()))
                if (ComPtr<IBaseFilter> next = OwnerOf(peer.Get()))
                    Visit(next.Get());
        order_.emplace_back(member);
    }

    std::vector<ComPtr<IBaseFilter>> Order() && { return std::move(order_); }

private:
    // Filters outside the graph are not walked; a filter's identity is its IUnknown.
    IBaseFilter* MemberFor(IBaseFilter* filter) const
    {
        for (const ComPtr<IBaseFilter>& m : members_)
            if (IsSameObject(m.Get(), filter))
                return m.Get();
        return nullptr;
    }

    // Held by reference, so the list must outlive the walk.
    const std::vector<ComPtr<IBaseFilter>>& members_;
    std::vector<IBaseFilter*> visited_;
    std::vector<ComPtr<IBaseFilter>> order_;
};

} // namespace

std::vector<ComPtr<IBaseFilter>> DownstreamFirst(const std::vector<ComPtr<IBaseFilter>>& filters)
{
    Walk walk(filters);
    for (const ComPtr<IBaseFilter>& filter : filters)
        walk.Visit(filter.Get());
    return std::move(walk).Order();
}

} // namespace dshow
