// Base of every filter: the Stopped/Paused/Running state machine, the pins it owns,
// membership of a graph, the reference clock and events to the graph.
//
// A derived filter creates its pins with AddPin (usually in its constructor). Pins share
// the filter's reference count and die with it. The graph holds the filter; the filter
// keeps only a plain pointer back, so there is no cycle. Connected pins do hold their
// peers, so the graph breaks the connections before it lets go of the filters.
//
// State changes walk the pins: Stopped -> Paused activates them (allocators commit,
// streaming threads start), Running/Paused -> Stopped deactivates them and returns only
// when no streaming thread is inside the filter any more. A run's life cycle is the
// derived filter's through three hooks: OnStart prepares it and can fail it, OnUnlock
// wakes the filter's streaming threads from their waits, OnStop lets go of what the run
// held.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dshow {

class BasePin;

class BaseFilter : public ComObject<IBaseFilter> {
public:
    // IPersist
    HRESULT GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCOLESTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) override;

    FILTER_STATE State() const { return state_.load(); }
    // The reference-clock time of stream time 0, as given to Run.
    REFERENCE_TIME StartTime() const;
    // Stream time now (clock time minus the start time). False without a clock or
    // while not running.
    bool StreamTime(REFERENCE_TIME* now) const;
    // Queues an event in the graph (through its IMediaEventSink). Safe on streaming
    // threads. False when the filter is in no graph that takes events.
    bool NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    // EC_ERRORABORT with this error, once a run: a filter that fails on every sample
    // reports it once. Safe on streaming threads.
    void NotifyError(HRESULT error);

    IFilterGraph* Graph() const;
    std::u16string Name() const;
    std::size_t PinCount() const;
    BasePin* Pin(std::size_t index) const;

    // Serialises state changes, connections and the pin list. Never taken on a
    // streaming thread, so holding it while waiting for one cannot dead-lock.
    std::recursive_mutex& ControlLock() const { return control_; }

protected:
    explicit BaseFilter(const CLSID& clsid);
    ~BaseFilter() override;

    // Adds a pin that the filter owns; returns it for the derived filter to keep.
    template <class PinType, class... Args>
    PinType* AddPin(Args&&... args)
    {
        auto pin = std::make_unique<PinType>(std::forward<Args>(args)...);
        PinType* raw = pin.get();
        AdoptPin(std::move(pin));
        return raw;
    }

    // The run's hooks, under the control lock. OnStart: Stopped -> Paused, before the pins
    // activate; what the run needs (a codec, a device, the file's streams). A failure
    // fails Pause and Run with that error and leaves the filter stopped.
    virtual HRESULT OnStart();
    // -> Stopped, before the pins deactivate: ends every wait of a streaming thread in the
    // filter that deactivating the pins does not end (a device read, a blocking write).
    virtual void OnUnlock();
    // -> Stopped, once no streaming thread is inside the filter: lets go of the run.
    virtual void OnStop();

private:
    void AdoptPin(std::unique_ptr<BasePin> pin);
    HRESULT ActivatePins();
    void DeactivatePins();
    void SetRunningPins(bool running);

    const CLSID clsid_;
    mutable std::recursive_mutex control_;
    // Added to under both locks; read under either. pinsLock_ is taken alone by those who
    // list or find pins, so walking a graph never waits for a filter's control lock.
    std::vector<std::unique_ptr<BasePin>> pins_;
    mutable std::mutex pinsLock_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::u16string name_;
    IFilterGraph* graph_ = nullptr;
    std::atomic<IMediaEventSink*> eventSink_{nullptr};
    std::atomic<bool> errorReported_{false}; // in this run

    // The clock and the start time are read on streaming threads.
    mutable std::mutex clockLock_;
    ComPtr<IReferenceClock> clock_;
    REFERENCE_TIME start_ = 0;
};

} // namespace dshow
