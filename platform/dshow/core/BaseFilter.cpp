/*
 * Drives a filter and its pins through Stopped, Paused and Running, and keeps its graph
 * membership, clock and start time. Stop, Pause and Run hold the control lock for the whole change
 * and call the derived filter's hooks and the pins in a fixed order. Streaming threads use other
 * means: the state, the event sink and the error flag are atomic, and the clock and start time
 * have a lock of their own. Lookups of pins take only the pin list's lock.
 */
#include "dshow/core/BaseFilter.h"

#include "com/Runtime.h"
#include "dshow/core/BasePin.h"
#include "dshow/core/Errors.h"
#include "dshow/core/PinEnumerator.h"

#include <algorithm>

namespace dshow {

BaseFilter::BaseFilter(const CLSID& clsid) : clsid_(clsid) {}

BaseFilter::~BaseFilter() = default;

HRESULT BaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT BaseFilter::Stop()
{
    std::lock_guard lock(control_);
    if (state_.load() == State_Stopped)
        return S_OK;
    // The order matters: the new state is visible first, OnUnlock then wakes waiting threads,
    // DeactivatePins waits until they have left, and only then may OnStop free what they were
    // using.
    state_ = State_Stopped;
    OnUnlock();
    DeactivatePins();
    OnStop();
    return S_OK;
}

HRESULT BaseFilter::Pause()
{
    std::lock_guard lock(control_);
    const FILTER_STATE from = state_.load();
    if (from == State_Paused)
        return S_OK;
    if (from == State_Stopped) {
        // Only a start from Stopped begins a new run, so going from Running to Paused does not
        // allow a second error report.
        errorReported_ = false;
        if (HRESULT hr = OnStart(); FAILED(hr)) {
            // OnStop follows a failed OnStart too, so overrides have to cope with a run that was
            // only partly prepared.
            OnStop();
            return hr;
        }
        if (HRESULT hr = ActivatePins(); FAILED(hr)) {
            // Some pins may be active and others not, yet all are deactivated, so Inactive must
            // tolerate a pin that never became active. The state was not changed yet and remains
            // Stopped.
            OnUnlock();
            DeactivatePins();
            OnStop();
            return hr;
        }
    }
    state_ = State_Paused;
    if (from == State_Running)
        SetRunningPins(false);
    return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard lock(control_);
    // Going through Pause activates the pins before they are told that they run. Pause locks
    // control_ again, which works because the mutex is recursive.
    if (state_.load() == State_Stopped)
        if (HRESULT hr = Pause(); FAILED(hr))
            return hr;
    {
        // Stored before the state turns to Running. A Run while already running only replaces the
        // start time and does not notify the pins again.
        std::lock_guard clockLock(clockLock_);
        start_ = start;
    }
    if (state_.load() == State_Running)
        return S_OK;
    state_ = State_Running;
    SetRunningPins(true);
    return S_OK;
}

HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = state_.load();
    return S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(clockLock_);
    clock_ = clock;
    return S_OK;
}

HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock)
{
    std::lock_guard lock(clockLock_);
    return clock_.CopyTo(clock);
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    *pins = MakeComObject<PinEnumerator>(*this).Detach();
    return S_OK;
}

HRESULT BaseFilter::FindPin(LPCOLESTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    std::lock_guard lock(pinsLock_);
    for (const auto& p : pins_)
        if (p->Name() == id) {
            *pin = p.get();
            (*pin)->AddRef();
            return S_OK;
        }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    std::lock_guard lock(control_);
    // Leaves room for the terminator: a longer name is cut to MAX_FILTER_NAME - 1 characters.
    const std::size_t length = std::min(name_.size(), MAX_FILTER_NAME - 1);
    std::copy_n(name_.begin(), length, info->achName);
    info->achName[length] = u'\0';
    info->pGraph = graph_;
    if (graph_)
        graph_->AddRef();
    return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name)
{
    std::lock_guard lock(control_);
    graph_ = graph;
    name_ = graph && name ? std::u16string(name) : std::u16string();
    // Kept without a reference like the graph itself; the graph outlives membership.
    IMediaEventSink* sink = nullptr;
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))))
        sink->Release();
    eventSink_ = sink;
    return S_OK;
}

REFERENCE_TIME BaseFilter::StartTime() const
{
    std::lock_guard lock(clockLock_);
    return start_;
}

bool BaseFilter::StreamTime(REFERENCE_TIME* now) const
{
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME start;
    {
        // Clock and start time are copied together under the lock, and GetTime is called outside
        // it, so a slow clock does not hold up SetSyncSource. With the clock at 5000 and a start
        // of 2000, stream time is 3000.
        std::lock_guard lock(clockLock_);
        clock = clock_;
        start = start_;
    }
    REFERENCE_TIME clockNow = 0;
    if (!clock || state_.load() != State_Running || FAILED(clock->GetTime(&clockNow)))
        return false;
    *now = clockNow - start;
    return true;
}

bool BaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = eventSink_.load();
    return sink && SUCCEEDED(sink->Notify(code, param1, param2));
}

void BaseFilter::NotifyError(HRESULT error)
{
    // The exchange returns the old value, so when several threads fail at once just one of them
    // sees false and sends the event.
    if (!errorReported_.exchange(true))
        NotifyEvent(EC_ERRORABORT, error, 0);
}

IFilterGraph* BaseFilter::Graph() const
{
    std::lock_guard lock(control_);
    return graph_;
}

std::u16string BaseFilter::Name() const
{
    std::lock_guard lock(control_);
    return name_;
}

std::size_t BaseFilter::PinCount() const
{
    std::lock_guard lock(pinsLock_);
    return pins_.size();
}

BasePin* BaseFilter::Pin(std::size_t index) const
{
    std::lock_guard lock(pinsLock_);
    return index < pins_.size() ? pins_[index].get() : nullptr;
}

HRESULT BaseFilter::OnStart() { return S_OK; }

void BaseFilter::OnUnlock() {}

void BaseFilter::OnStop() {}

void BaseFilter::AdoptPin(std::unique_ptr<BasePin> pin)
{
    // Takes both locks in one step without risk of dead-lock, so that readers need to hold only
    // one of them.
    std::scoped_lock lock(control_, pinsLock_);
    pins_.push_back(std::move(pin));
}

HRESULT BaseFilter::ActivatePins()
{
    // Stops at the first failure and leaves the earlier pins active; Pause undoes that. The
    // control lock held by the caller is enough to read the list.
    for (const auto& pin : pins_)
        if (HRESULT hr = pin->Active(); FAILED(hr))
            return hr;
    return S_OK;
}

void BaseFilter::DeactivatePins()
{
    // Outputs first: decommitting their pools wakes a streaming thread that waits for a
    // buffer, so it can leave the input pin whose streaming lock Inactive waits for.
    for (const auto& pin : pins_)
        if (pin->Direction() == PINDIR_OUTPUT)
            pin->Inactive();
    for (const auto& pin : pins_)
        if (pin->Direction() == PINDIR_INPUT)
            pin->Inactive();
}

void BaseFilter::SetRunningPins(bool running)
{
    for (const auto& pin : pins_)
        pin->RunningChanged(running);
}

} // namespace dshow
