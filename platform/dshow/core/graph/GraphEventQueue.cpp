/*
 * Passes graph events from the threads that raise them to the application through a deque guarded
 * by one mutex. Queue takes a reference on the object an event names, stores the event, wakes
 * waiting threads and posts a window message. Take removes the oldest event and hands that
 * reference on to its caller, who gives it back through ReleaseParams. WaitForCompletion only
 * looks, so the event it finds can still be taken.
 */
#include "dshow/core/graph/GraphEventQueue.h"

#include "dshow/core/Errors.h"

#include <algorithm>
#include <chrono>

namespace dshow {
namespace {

// Which parameter of an event names an object the queue must keep alive.
enum class ObjectParam { None, First, Second };

// Queue and ReleaseParams both rely on this mapping, by way of ObjectOf. An event code that
// carries an object has to be listed here, or its parameters are treated as plain numbers and no
// reference is held.
ObjectParam ObjectParamOf(LONG code)
{
    switch (code) {
    case EC_COMPLETE:
        return ObjectParam::Second;
    case EC_REPAINT:
    case EC_STREAM_CONTROL_STARTED:
    case EC_STREAM_CONTROL_STOPPED:
    case EC_DEVICE_LOST:
        return ObjectParam::First;
    default:
        return ObjectParam::None;
    }
}

IUnknown* ObjectOf(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    switch (ObjectParamOf(code)) {
    case ObjectParam::First:
        return reinterpret_cast<IUnknown*>(param1);
    case ObjectParam::Second:
        return reinterpret_cast<IUnknown*>(param2);
    case ObjectParam::None:
        break;
    }
    return nullptr;
}

bool IsCompletion(LONG code) { return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT; }

} // namespace

GraphEventQueue::~GraphEventQueue()
{
    // Events nobody took still hold the references that Queue added.
    for (const Event& event : events_)
        ReleaseParams(event.code, event.param1, event.param2);
}

void GraphEventQueue::Queue(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    HWND window;
    UINT message;
    LONG_PTR instanceData;
    {
        std::lock_guard lock(mutex_);
        if (discarding_)
            return;
        // The reference is taken before the event becomes visible to Take, and only once the event
        // is sure to be stored; a discarded event leaves its object untouched.
        if (IUnknown* object = ObjectOf(code, param1, param2))
            object->AddRef();
        events_.push_back({code, param1, param2});
        window = window_;
        message = message_;
        instanceData = instanceData_;
    }
    // Take and WaitForCompletion wait on the same condition for different things. Waking just one
    // thread could pick a completion waiter for an EC_REPAINT and leave a thread in Take asleep.
    queued_.notify_all();
    // The target was copied under the lock, so the message is posted without holding it.
    if (window)
        PostMessage(window, message, 0, instanceData);
}

HRESULT GraphEventQueue::Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    auto ready = [this] { return !events_.empty(); };
    if (msTimeout < 0)
        queued_.wait(lock, ready);
    else if (!queued_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) {
        *code = 0;
        *param1 = *param2 = 0;
        return E_ABORT;
    }
    // The reference on the event's object is not released here; it now belongs to the caller.
    Event event = events_.front();
    events_.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

HRESULT GraphEventQueue::WaitForCompletion(LONG msTimeout, LONG* code)
{
    if (!code)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    // Runs with the mutex held on every wake, so a completion event must still be in the queue at
    // that moment to be noticed.
    auto completed = [this] {
        return std::any_of(events_.begin(), events_.end(), [](const Event& e) { return IsCompletion(e.code); });
    };
    if (msTimeout < 0)
        queued_.wait(lock, completed);
    else if (!queued_.wait_for(lock, std::chrono::milliseconds(msTimeout), completed)) {
        *code = 0;
        return E_ABORT;
    }
    *code = std::find_if(events_.begin(), events_.end(), [](const Event& e) { return IsCompletion(e.code); })->code;
    return S_OK;
}

void GraphEventQueue::SetNotifyWindow(HWND window, UINT message, LONG_PTR instanceData)
{
    std::lock_guard lock(mutex_);
    window_ = window;
    message_ = message;
    instanceData_ = instanceData;
}

void GraphEventQueue::SetDiscarding(bool discard)
{
    std::lock_guard lock(mutex_);
    discarding_ = discard;
}

bool GraphEventQueue::Discarding() const
{
    std::lock_guard lock(mutex_);
    return discarding_;
}

void GraphEventQueue::ReleaseParams(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    if (IUnknown* object = ObjectOf(code, param1, param2))
        object->Release();
}

} // namespace dshow
