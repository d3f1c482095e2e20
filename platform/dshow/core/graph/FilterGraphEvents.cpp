// The graph's event interface for the application and its event sink for the filters.
#include "dshow/core/graph/FilterGraph.h"
#include "dshow/core/Errors.h"

namespace dshow {
namespace {
// The only flag bit SetNotifyFlags accepts: 0x02 or 0x03 gives E_INVALIDARG.
constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;
}

HRESULT FilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    if (eventCode == EC_ERRORABORT) {
        AbortState running = AbortState::Running;
        // The exchange is atomic, so of two streaming threads reporting at once only one moves
        // Running to Told and queues its event. When it fails, `running` holds the actual state:
        // Told drops the event, while NoRun lets it through, so an abort reported outside a run is
        // still queued.
        if (!abort_.compare_exchange_strong(running, AbortState::Told) && running == AbortState::Told)
            return S_OK;
    }
    events_.Queue(eventCode, param1, param2);
    return S_OK;
}

HRESULT FilterGraph::GetEventHandle(OAEVENT* handle)
{
    // Applications of this platform wait with GetEvent or the notify window; there are no
    // kernel event handles to hand out.
    if (handle)
        *handle = 0;
    return E_NOTIMPL;
}

HRESULT FilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout)
{
    return events_.Take(eventCode, param1, param2, msTimeout);
}

HRESULT FilterGraph::WaitForCompletion(LONG msTimeout, LONG* eventCode)
{
    // A paused graph is refused as well as a stopped one.
    if (state_ != State_Running)
        return VFW_E_WRONG_STATE;
    return events_.WaitForCompletion(msTimeout, eventCode);
}

HRESULT FilterGraph::FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    GraphEventQueue::ReleaseParams(eventCode, param1, param2);
    return S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    // Only a non-null handle is tested, so a null window is passed on to the queue.
    if (hwnd && !IsWindow(hwnd))
        return E_INVALIDARG;
    events_.SetNotifyWindow(hwnd, static_cast<UINT>(message), instanceData);
    return S_OK;
}

HRESULT FilterGraph::SetNotifyFlags(LONG noNotifyFlags)
{
    if (noNotifyFlags & ~AM_MEDIAEVENT_NONOTIFY)
        return E_INVALIDARG;
    events_.SetDiscarding(noNotifyFlags & AM_MEDIAEVENT_NONOTIFY);
    return S_OK;
}

HRESULT FilterGraph::GetNotifyFlags(LONG* noNotifyFlags)
{
    if (!noNotifyFlags)
        return E_POINTER;
    *noNotifyFlags = events_.Discarding() ? AM_MEDIAEVENT_NONOTIFY : 0;
    return S_OK;
}

} // namespace dshow
