/*
 * Keeps the list of filters in the graph and makes, remakes and breaks the connections between
 * their pins. Filters join through AddFilter, which gives them a unique name, the graph pointer
 * and the clock; RemoveFilter and the destructor undo this and break the connections first. The
 * connecting calls check membership, direction and state, then leave the work to the output pin or
 * to IntelligentConnect. The mutex covers only the member list: calls that change a filter are
 * made after it is released.
 */
#include "dshow/core/graph/FilterGraph.h"

#include "dshow/core/graph/FilterNaming.h"
#include "dshow/core/graph/IntelligentConnect.h"
#include "dshow/core/graph/MonotonicClock.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/graph/SnapshotEnumerator.h"

#include <algorithm>

namespace dshow {
namespace {

// Each pin keeps its own record of the connection, so both must be told. The local reference keeps
// the peer alive between the two calls.
void DisconnectBothEnds(IPin* pin)
{
    if (ComPtr<IPin> peer = PeerOf(pin)) {
        peer->Disconnect();
        pin->Disconnect();
    }
}

} // namespace

FilterGraph::FilterGraph() : clock_(MakeComObject<MonotonicClock>()) {}

FilterGraph::~FilterGraph() { ReleaseAllFilters(); }

// Stopping comes first so that no filter is streaming while its pins are disconnected. The list is
// swapped out under the lock, and the filters are then called without it. The final
// JoinFilterGraph(nullptr, nullptr) clears their uncounted pointer to this graph, which would
// otherwise dangle.
void FilterGraph::ReleaseAllFilters()
{
    Stop();
    std::vector<Member> members;
    {
        std::lock_guard lock(mutex_);
        members.swap(members_);
    }
    // Connected pins hold their peers; breaking every connection lets each filter go.
    for (const Member& member : members)
        for (const ComPtr<IPin>& pin : PinsOf(member.filter.Get()))
            DisconnectBothEnds(pin.Get());
    for (const Member& member : members) {
        member.filter->SetSyncSource(nullptr);
        member.filter->JoinFilterGraph(nullptr, nullptr);
    }
}

HRESULT FilterGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IVideoWindow && ppv && !VideoWindow()) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

// Returns a copy holding its own references, so callers can loop over it and call into filters
// without the mutex, even if the list changes meanwhile.
std::vector<ComPtr<IBaseFilter>> FilterGraph::Filters() const
{
    std::lock_guard lock(mutex_);
    std::vector<ComPtr<IBaseFilter>> filters;
    for (const Member& member : members_)
        filters.push_back(member.filter);
    return filters;
}

bool FilterGraph::Contains(IBaseFilter* filter) const
{
    std::vector<ComPtr<IBaseFilter>> filters = Filters();
    return std::any_of(filters.begin(), filters.end(),
                       [&](const ComPtr<IBaseFilter>& f) { return IsSameObject(f.Get(), filter); });
}

bool FilterGraph::OwnsPin(IPin* pin) const
{
    ComPtr<IBaseFilter> owner = OwnerOf(pin);
    return owner && Contains(owner.Get());
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCOLESTR name)
{
    if (!filter)
        return E_POINTER;
    if (Contains(filter))
        return E_INVALIDARG;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    std::u16string wanted = name && *name ? std::u16string(name) : std::u16string(u"Filter");
    // The callback takes the mutex for each candidate name. The mutex is not recursive, so it must
    // not be held around this call.
    std::u16string unique = UniqueFilterName(wanted, [this](const std::u16string& candidate) {
        std::lock_guard lock(mutex_);
        return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.name == candidate; });
    });
    // The filter enters the list only after it has accepted the graph, so a refusal leaves nothing
    // to undo there.
    HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr))
        return hr;
    filter->SetSyncSource(clock_.Get());
    {
        std::lock_guard lock(mutex_);
        members_.push_back({ComPtr<IBaseFilter>(filter), unique});
    }
    // Only a name the caller gave counts as renamed. A null or empty name starts from "Filter" and
    // returns S_OK even if that had to be changed to be unique.
    bool renamed = name && *name && unique != name;
    return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter)
{
    if (!filter)
        return E_POINTER;
    // Holds a reference past the erase, since the list's own may have been the last one and the
    // filter is still needed below.
    ComPtr<IBaseFilter> removed;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(members_.begin(), members_.end(),
                               [&](const Member& m) { return IsSameObject(m.filter.Get(), filter); });
        if (it == members_.end())
            return VFW_E_NOT_FOUND;
        removed = it->filter;
        members_.erase(it);
    }
    // Unlike adding, removing is allowed while the graph runs, so the filter is stopped before its
    // pins are disconnected.
    if (state_ != State_Stopped)
        removed->Stop();
    for (const ComPtr<IPin>& pin : PinsOf(removed.Get()))
        DisconnectBothEnds(pin.Get());
    removed->SetSyncSource(nullptr);
    removed->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** filters)
{
    // The enumerator gets its own list, so filters added or removed later don't show up in it.
    if (!filters)
        return E_POINTER;
    *filters = MakeComObject<SnapshotEnumerator<IEnumFilters, IBaseFilter>>(Filters()).Detach();
    return S_OK;
}

HRESULT FilterGraph::FindFilterByName(LPCOLESTR name, IBaseFilter** filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    if (!name)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    for (const Member& member : members_)
        if (member.name == name)
            return member.filter.CopyTo(filter);
    return VFW_E_NOT_FOUND;
}

// Doesn't look at whether the pins are already connected: Connect tests that itself, while
// Reconnect calls this with pins that still are.
HRESULT FilterGraph::CheckConnectable(IPin* out, IPin* in) const
{
    if (!out || !in)
        return E_POINTER;
    if (!OwnsPin(out) || !OwnsPin(in))
        return VFW_E_NOT_IN_GRAPH;
    if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT)
        return E_INVALIDARG;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return S_OK;
}

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt)
{
    HRESULT hr = CheckConnectable(out, in);
    return FAILED(hr) ? hr : out->Connect(in, mt);
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in)
{
    HRESULT hr = CheckConnectable(out, in);
    if (FAILED(hr))
        return hr;
    if (PeerOf(out) || PeerOf(in))
        return VFW_E_ALREADY_CONNECTED;
    return IntelligentConnect(*this).Connect(out, in);
}

// Makes its own checks because CheckConnectable needs both pins and here there is only the output.
HRESULT FilterGraph::Render(IPin* out)
{
    if (!out)
        return E_POINTER;
    if (!OwnsPin(out))
        return VFW_E_NOT_IN_GRAPH;
    if (DirectionOf(out) != PINDIR_OUTPUT)
        return E_INVALIDARG;
    if (PeerOf(out))
        return VFW_E_ALREADY_CONNECTED;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return IntelligentConnect(*this).Render(out);
}

HRESULT FilterGraph::Reconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    ComPtr<IPin> peer = PeerOf(pin);
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    // The caller may pass either end. Given an input pin, `out` becomes its peer and `in` the pin
    // itself, as Connect must be called on the output.
    bool isOutput = DirectionOf(pin) == PINDIR_OUTPUT;
    ComPtr<IPin> out = isOutput ? ComPtr<IPin>(pin) : peer;
    ComPtr<IPin> in = isOutput ? peer : ComPtr<IPin>(pin);
    HRESULT hr = CheckConnectable(out.Get(), in.Get());
    if (FAILED(hr))
        return hr;
    DisconnectBothEnds(out.Get());
    // The null media type leaves the pins free to negotiate the format anew.
    return out->Connect(in.Get(), nullptr);
}

// Breaks one end only; the caller must also disconnect the peer. DisconnectBothEnds does both for
// the graph's own use.
HRESULT FilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return pin->Disconnect();
}

// The temporary clock lives until the call returns, by which time SetSyncSource has stored a
// reference in clock_.
HRESULT FilterGraph::SetDefaultSyncSource() { return SetSyncSource(MakeComObject<MonotonicClock>().Get()); }

} // namespace dshow
