// The filter graph manager: holds the filters of one graph, connects them (directly or
// through registered transforms), runs and stops them together on one reference clock,
// queues their events for the application and forwards the video window of the renderer.
//
// The graph holds a counted reference to each filter; filters get an uncounted pointer to
// the graph (JoinFilterGraph), so releasing the graph releases every filter. Graph control
// runs on the window thread; Notify may come from any streaming thread.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Control.h"
#include "dshow/core/graph/GraphEventQueue.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace dshow {

class FilterGraph : public ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IMediaFilter, IMediaEventSink,
                                     IVideoWindow> {
public:
    FilterGraph();
    ~FilterGraph() override;

    // IVideoWindow is answered only while a filter in the graph offers it.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;
    // IGraphBuilder
    HRESULT Connect(IPin* out, IPin* in) override;
    HRESULT Render(IPin* out) override;

    // IMediaControl and IMediaFilter (Stop and Pause serve both)
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* state) override;
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IMediaEventEx
    HRESULT GetEventHandle(OAEVENT* handle) override;
    HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override;
    HRESULT WaitForCompletion(LONG msTimeout, LONG* eventCode) override;
    HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
    HRESULT SetNotifyFlags(LONG noNotifyFlags) override;
    HRESULT GetNotifyFlags(LONG* noNotifyFlags) override;
    // IMediaEventSink
    HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

    // IVideoWindow, forwarded to the first filter that offers it
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* style) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* visible) override;

private:
    struct Member {
        ComPtr<IBaseFilter> filter;
        std::u16string name;
    };

    std::vector<ComPtr<IBaseFilter>> Filters() const;
    bool Contains(IBaseFilter* filter) const;
    bool OwnsPin(IPin* pin) const;
    // Common checks of the connecting calls.
    HRESULT CheckConnectable(IPin* out, IPin* in) const;
    ComPtr<IVideoWindow> VideoWindow() const;
    void ReleaseAllFilters();
    HRESULT ChangeState(FILTER_STATE target, REFERENCE_TIME start);
    REFERENCE_TIME ClockNow() const;

    mutable std::mutex mutex_; // guards members_
    std::vector<Member> members_;
    ComPtr<IReferenceClock> clock_;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME streamStart_ = 0; // clock time of stream time 0 while running
    REFERENCE_TIME pausedStreamTime_ = 0;
    GraphEventQueue events_;
    // EC_ERRORABORT is passed on once a run. Every filter along a stream that failed may
    // say so (the one that failed, the source whose streaming it ended); each reports
    // before it hands the failure on, so the first is the cause and the rest add nothing.
    enum class AbortState { NoRun, Running, Told };
    std::atomic<AbortState> abort_{AbortState::NoRun};
};

} // namespace dshow
