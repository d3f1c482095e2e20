// The graph's control surface for applications: running, events, the video window.
#pragma once

#include "dshow/core/Errors.h"
#include "dshow/core/Interfaces.h"

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
inline constexpr LONG OATRUE = -1;
inline constexpr LONG OAFALSE = 0;
inline constexpr LONG INFINITE = -1;

struct IMediaControl : IUnknown {
    COM_INTERFACE(IMediaControl)
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Returns only after every streaming thread of the graph has left the filters.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

struct IMediaEvent : IUnknown {
    COM_INTERFACE(IMediaEvent)
    virtual HRESULT GetEventHandle(OAEVENT* handle) = 0;
    // Waits up to msTimeout (INFINITE: without limit); E_ABORT when nothing came.
    virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
    virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* eventCode) = 0;
    virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    COM_INTERFACE(IMediaEventEx)
    using base_interface = IMediaEvent;
    // Every queued event posts `message` to `window` with wParam 0 and lParam = instanceData.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
    virtual HRESULT SetNotifyFlags(LONG noNotifyFlags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* noNotifyFlags) = 0;
};

struct IVideoWindow : IUnknown {
    COM_INTERFACE(IVideoWindow)
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
};
