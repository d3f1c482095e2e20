/*
 * Walks the graph depth first from one filter, asking each object it reaches for the interface and
 * stopping at the first that answers. FindInterfaceNear chooses the starting pins and the order of
 * the passes; a Search object does the asking and following. Its passes share one result pointer
 * and one list of visited filters, so what the downstream pass has searched is not searched again
 * upstream.
 */
#include "dshow/core/builder/InterfaceSearch.h"

#include "dshow/core/builder/PinSearch.h"
#include "dshow/core/graph/PinQueries.h"

#include <algorithm>

namespace dshow {
namespace {

class Search {
public:
    Search(REFIID riid, void** ppv) : riid_(riid), ppv_(ppv) {}

    bool Ask(IUnknown* object) { return object && SUCCEEDED(object->QueryInterface(riid_, ppv_)) && *ppv_; }

    // Follows a connection away from `pin` in its direction: the pin at the other end,
    // that pin's filter, the filter's other pins, then onwards.
    bool Follow(IPin* pin, PIN_DIRECTION onwards)
    {
        // The peer pin is asked before the visited check, so a second connection into a filter
        // already searched still has its own pin asked. The filter's remaining pins are asked in
        // both directions, but the walk goes on only through those facing `onwards`.
        ComPtr<IPin> peer = PeerOf(pin);
        if (!peer)
            return false;
        if (Ask(peer.Get()))
            return true;
        ComPtr<IBaseFilter> next = OwnerOf(peer.Get());
        if (!next || !Visit(next.Get()))
            return false;
        if (Ask(next.Get()))
            return true;
        std::vector<ComPtr<IPin>> pins = PinsOf(next.Get());
        for (const ComPtr<IPin>& other : pins)
            if (!IsSameObject(other.Get(), peer.Get()) && Ask(other.Get()))
                return true;
        for (const ComPtr<IPin>& other : pins)
            if (DirectionOf(other.Get()) == onwards && Follow(other.Get(), onwards))
                return true;
        return false;
    }

    bool FollowAll(const std::vector<ComPtr<IPin>>& pins, PIN_DIRECTION onwards)
    {
        return std::any_of(pins.begin(), pins.end(), [&](const ComPtr<IPin>& pin) {
            return DirectionOf(pin.Get()) == onwards && Follow(pin.Get(), onwards);
        });
    }

    // False for a filter already searched, so a graph with a loop still ends.
    bool Visit(IBaseFilter* filter)
    {
        for (const ComPtr<IBaseFilter>& seen : visited_)
            if (IsSameObject(seen.Get(), filter))
                return false;
        visited_.emplace_back(filter);
        return true;
    }

private:
    REFIID riid_;
    void** ppv_;
    std::vector<ComPtr<IBaseFilter>> visited_;
};

} // namespace

HRESULT FindInterfaceNear(const GUID* category, const GUID* majorType, IBaseFilter* filter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!filter)
        return E_POINTER;
    Search search(riid, ppv);
    // Marking the start filter as visited keeps a loop in the graph from leading back into it.
    search.Visit(filter);
    std::vector<ComPtr<IPin>> pins = PinsOf(filter);
    if (category && *category == LOOK_UPSTREAM_ONLY)
        return search.FollowAll(pins, PINDIR_INPUT) ? S_OK : E_NOINTERFACE;
    if (category && *category == LOOK_DOWNSTREAM_ONLY)
        return search.FollowAll(pins, PINDIR_OUTPUT) ? S_OK : E_NOINTERFACE;

    if (search.Ask(filter))
        return S_OK;
    std::vector<ComPtr<IPin>> chosen;
    // With a category, only output pins can be chosen. Without one, pins of both directions are,
    // narrowed by the major type if given.
    PinCriteria criteria{PINDIR_OUTPUT, category, majorType, false};
    for (const ComPtr<IPin>& pin : pins)
        if (category ? criteria.Matches(pin.Get()) : !majorType || HasMajorType(pin.Get(), *majorType))
            chosen.push_back(pin);
    for (const ComPtr<IPin>& pin : chosen)
        if (search.Ask(pin.Get()))
            return S_OK;
    // The upstream pass takes `pins`, not `chosen`, because a category leaves no input pins in
    // `chosen`.
    if (search.FollowAll(chosen, PINDIR_OUTPUT) || search.FollowAll(pins, PINDIR_INPUT))
        return S_OK;
    return E_NOINTERFACE;
}

} // namespace dshow
