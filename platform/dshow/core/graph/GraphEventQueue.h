// The graph's event queue. Filters queue events from any thread; the application drains
// them on its window thread, woken by the message each new event posts to its notify window.
//
// Events whose parameters name an object (a pin, a filter, a device) keep a reference to it
// while queued and until FreeEventParams, so a filter released meanwhile stays valid.
#pragma once

#include "com/ComPtr.h"
#include "winapi/Window.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace dshow {

class GraphEventQueue {
public:
    GraphEventQueue() = default;
    ~GraphEventQueue();
    GraphEventQueue(const GraphEventQueue&) = delete;
    GraphEventQueue& operator=(const GraphEventQueue&) = delete;

    void Queue(LONG code, LONG_PTR param1, LONG_PTR param2);
    // Waits up to msTimeout (negative: without limit); E_ABORT when nothing came.
    HRESULT Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout);
    // Waits until an event with one of the completion codes is queued; leaves it queued.
    HRESULT WaitForCompletion(LONG msTimeout, LONG* code);
    // Window null: no more messages.
    void SetNotifyWindow(HWND window, UINT message, LONG_PTR instanceData);
    // While set, new events are discarded (the application has said it does not want them).
    void SetDiscarding(bool discard);
    bool Discarding() const;

    // Drops the references that Queue took for an event's parameters.
    static void ReleaseParams(LONG code, LONG_PTR param1, LONG_PTR param2);

private:
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Event> events_;
    HWND window_ = nullptr;
    UINT message_ = 0;
    LONG_PTR instanceData_ = 0;
    bool discarding_ = false;
};

} // namespace dshow
