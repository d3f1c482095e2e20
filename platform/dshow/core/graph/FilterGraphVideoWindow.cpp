// The graph's video window: every call goes to the first filter in the graph that has one.
#include "dshow/core/graph/FilterGraph.h"

namespace dshow {

// Searches again on each call, so it answers for the filters in the graph at that moment. The
// order of Filters() decides which filter wins when several have a video window. The result is
// null when no filter has one.
ComPtr<IVideoWindow> FilterGraph::VideoWindow() const
{
    for (const ComPtr<IBaseFilter>& filter : Filters()) {
        ComPtr<IVideoWindow> window;
        // Both the result code and the pointer are checked, so a filter that reports success but
        // leaves the pointer null is passed over.
        if (SUCCEEDED(filter->QueryInterface(IID_IVideoWindow, window.PutVoid())) && window)
            return window;
    }
    return nullptr;
}

// Expands to a whole method body. The local ComPtr holds its reference until the forwarded call
// has returned, and without a window the caller gets E_NOINTERFACE and its out parameters stay
// untouched.
#define FORWARD_TO_VIDEO_WINDOW(call)                                                                              \
    ComPtr<IVideoWindow> window = VideoWindow();                                                                   \
    return window ? window->call : E_NOINTERFACE;

HRESULT FilterGraph::put_Owner(OAHWND owner) { FORWARD_TO_VIDEO_WINDOW(put_Owner(owner)) }
HRESULT FilterGraph::get_Owner(OAHWND* owner) { FORWARD_TO_VIDEO_WINDOW(get_Owner(owner)) }
HRESULT FilterGraph::put_WindowStyle(LONG style) { FORWARD_TO_VIDEO_WINDOW(put_WindowStyle(style)) }
HRESULT FilterGraph::get_WindowStyle(LONG* style) { FORWARD_TO_VIDEO_WINDOW(get_WindowStyle(style)) }
HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    FORWARD_TO_VIDEO_WINDOW(SetWindowPosition(left, top, width, height))
}
HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    FORWARD_TO_VIDEO_WINDOW(GetWindowPosition(left, top, width, height))
}
HRESULT FilterGraph::put_Visible(LONG visible) { FORWARD_TO_VIDEO_WINDOW(put_Visible(visible)) }
HRESULT FilterGraph::get_Visible(LONG* visible) { FORWARD_TO_VIDEO_WINDOW(get_Visible(visible)) }

#undef FORWARD_TO_VIDEO_WINDOW

} // namespace dshow
