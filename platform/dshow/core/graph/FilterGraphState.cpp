// Running, pausing and stopping the graph's filters together.
#include "dshow/core/graph/FilterGraph.h"

#include "dshow/core/graph/StreamOrder.h"

namespace dshow {

// Without a clock the time is 0, so the stream times computed from it stay defined.
REFERENCE_TIME FilterGraph::ClockNow() const
{
    REFERENCE_TIME now = 0;
    if (clock_)
        clock_->GetTime(&now);
    return now;
}

HRESULT FilterGraph::ChangeState(FILTER_STATE target, REFERENCE_TIME start)
{
    // Every filter is told, even after one failed, so that Stop always reaches them all.
    HRESULT result = S_OK;
    // Downstream filters change state first, so that they are ready before the filters feeding
    // them begin to send.
    for (const ComPtr<IBaseFilter>& filter : DownstreamFirst(Filters())) {
        HRESULT hr = target == State_Stopped ? filter->Stop()
                     : target == State_Paused ? filter->Pause()
                                              : filter->Run(start);
        // The first failure is kept and replaces any success code. Among success codes the first
        // other than S_OK is kept: S_FALSE followed by VFW_S_CANT_CUE returns S_FALSE.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        else if (hr != S_OK && result == S_OK)
            result = hr; // a filter that cannot cue (VFW_S_CANT_CUE) is worth reporting
        // When starting or pausing, a failure leaves the remaining filters untold; Pause then
        // stops them all if the graph was stopped before.
        if (FAILED(result) && target != State_Stopped)
            break;
    }
    return result;
}

HRESULT FilterGraph::Run() { return Run(REFERENCE_TIME{-1}); }

// start < 0: continue the stream time where a pause left it.
HRESULT FilterGraph::Run(REFERENCE_TIME start)
{
    if (state_ == State_Running)
        return S_OK;
    // Filters go from stopped to running by way of paused, which also resets the stream time and
    // begins a new run for abort reports.
    if (state_ == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // A start of 0 or more is taken as the clock time of stream time 0. Otherwise the paused time
    // is subtracted: paused at 3 s and resumed when the clock reads 50 s, the start is 47 s, so
    // the stream goes on at 3 s.
    streamStart_ = start >= 0 ? start : ClockNow() - pausedStreamTime_;
    HRESULT hr = ChangeState(State_Running, streamStart_);
    if (SUCCEEDED(hr))
        state_ = State_Running;
    return hr;
}

HRESULT FilterGraph::Pause()
{
    if (state_ == State_Paused)
        return S_OK;
    if (state_ == State_Running) {
        pausedStreamTime_ = ClockNow() - streamStart_;
    } else {
        pausedStreamTime_ = 0;
        // Set before the filters are told, since one may report an abort while it is still cueing.
        // Pausing a running graph doesn't come here, so it stays the same run.
        abort_ = AbortState::Running; // a new run
    }
    HRESULT hr = ChangeState(State_Paused, 0);
    if (SUCCEEDED(hr))
        state_ = State_Paused;
    else if (state_ == State_Stopped) {
        ChangeState(State_Stopped, 0); // the filters that started stop again: no half-started graph
        abort_ = AbortState::NoRun;
    }
    return hr;
}

HRESULT FilterGraph::Stop()
{
    // There is no early return for a stopped graph: Pause relies on filters being stopped while
    // state_ still says stopped, and state_ becomes stopped here even if a filter fails.
    HRESULT hr = ChangeState(State_Stopped, 0);
    state_ = State_Stopped;
    abort_ = AbortState::NoRun;
    pausedStreamTime_ = 0;
    return hr;
}

HRESULT FilterGraph::GetState(DWORD msTimeout, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = state_;
    HRESULT result = S_OK;
    // The state returned is the graph's own; the filters are asked only whether they have finished
    // changing. Each gets the full timeout, so with three filters and 100 ms the waits can add up
    // to 300 ms.
    for (const ComPtr<IBaseFilter>& filter : Filters()) {
        FILTER_STATE filterState{};
        HRESULT hr = filter->GetState(msTimeout, &filterState);
        if (FAILED(hr))
            return hr;
        if (hr != S_OK)
            result = hr;
    }
    return result;
}

HRESULT FilterGraph::GetState(LONG msTimeout, OAFilterState* state)
{
    if (!state)
        return E_POINTER;
    FILTER_STATE filterState{};
    // A timeout of -1 converts to 0xFFFFFFFF, which is INFINITE.
    HRESULT hr = GetState(static_cast<DWORD>(msTimeout), &filterState);
    *state = filterState;
    return hr;
}

HRESULT FilterGraph::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

HRESULT FilterGraph::SetSyncSource(IReferenceClock* clock)
{
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // Null is accepted and leaves the graph without a clock. Filters added later get whatever
    // clock_ holds then.
    clock_ = clock;
    for (const ComPtr<IBaseFilter>& filter : Filters())
        filter->SetSyncSource(clock);
    return S_OK;
}

HRESULT FilterGraph::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    clock_.CopyTo(clock);
    return clock_ ? S_OK : S_FALSE;
}

} // namespace dshow
