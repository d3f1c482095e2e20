/*
 * Sets start and stop times on the matching output pins of one filter or, without a filter, of the
 * whole graph. For each pin that offers IAMStreamControl, ControlStreams first collects the
 * controls downstream of it, since their presence decides which stop carries the cookie. It then
 * programs the pin itself, and only if that worked the collected ones.
 */
#include "dshow/core/builder/StreamControl.h"

#include "dshow/core/builder/PinSearch.h"
#include "dshow/core/graph/PinQueries.h"

namespace dshow {
namespace {

ComPtr<IAMStreamControl> StreamControlOf(IPin* pin)
{
    ComPtr<IAMStreamControl> control;
    if (FAILED(pin->QueryInterface(IID_IAMStreamControl, control.PutVoid())))
        return nullptr;
    return control;
}

// The first input pins downstream of `out` on each branch that control their stream.
void CollectDownstream(IPin* out, std::vector<ComPtr<IAMStreamControl>>& found, int depthLeft)
{
    // A branch ends at an unconnected pin, at the first input pin with stream control, or when the
    // depth runs out.
    ComPtr<IPin> in = PeerOf(out);
    if (!in || depthLeft == 0)
        return;
    if (ComPtr<IAMStreamControl> control = StreamControlOf(in.Get())) {
        found.push_back(std::move(control));
        return;
    }
    ComPtr<IBaseFilter> next = OwnerOf(in.Get());
    for (const ComPtr<IPin>& onwards : PinsOf(next.Get(), PINDIR_OUTPUT))
        CollectDownstream(onwards.Get(), found, depthLeft - 1);
}

// Counts connections along one branch. No visited list is kept, so this limit is what ends the
// recursion in a graph with a loop.
constexpr int kMaxDepth = 16;

} // namespace

HRESULT ControlStreams(IFilterGraph* graph, const GUID& category, const GUID* majorType, IBaseFilter* filter,
                       const REFERENCE_TIME* start, const REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    if (filter)
        filters.emplace_back(filter);
    else
        filters = FiltersOf(graph);

    bool controlled = false, downstreamControlled = false;
    HRESULT failure = S_OK;
    PinCriteria criteria{PINDIR_OUTPUT, &category, majorType, false};
    for (const ComPtr<IBaseFilter>& f : filters)
        for (const ComPtr<IPin>& pin : PinsOf(f.Get())) {
            if (!criteria.Matches(pin.Get()))
                continue;
            ComPtr<IAMStreamControl> control = StreamControlOf(pin.Get());
            if (!control)
                continue;
            std::vector<ComPtr<IAMStreamControl>> downstream;
            CollectDownstream(pin.Get(), downstream, kMaxDepth);
            HRESULT hr = control->StartAt(start, startCookie);
            // TRUE asks for one extra sample after the stop time, so that the input downstream
            // also sees the stop time pass. The downstream stops below pass FALSE.
            if (SUCCEEDED(hr))
                hr = control->StopAt(stop, TRUE, downstream.empty() ? stopCookie : 0);
            if (FAILED(hr)) {
                failure = hr;
                continue;
            }
            controlled = true;
            for (const ComPtr<IAMStreamControl>& next : downstream)
                if (SUCCEEDED(next->StartAt(start, 0)) && SUCCEEDED(next->StopAt(stop, FALSE, stopCookie)))
                    downstreamControlled = true;
        }
    // One controlled pin is enough for success, and failures of other pins are then dropped. If
    // none was controlled, the last failure is returned, or E_FAIL when no matching pin offered
    // stream control. S_FALSE means that capture pins were set but nothing downstream was.
    if (!controlled)
        return FAILED(failure) ? failure : E_FAIL;
    return downstreamControlled ? S_OK : S_FALSE;
}

} // namespace dshow
