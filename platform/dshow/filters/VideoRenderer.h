// The Video Renderer: shows RGB24 and RGB32 video (bottom-up DIBs, or top-down ones with a
// negative height) scaled to a window of its own, and offers IVideoWindow so that an
// application can put that window inside one of its own windows. RGB32 is what the window
// paints natively, so converters put in front of it are connected on RGB32 first, and
// upright where the converter offers that: the renderer then keeps the converter's samples
// for the window instead of copying them, and asks for a pool with room for that. The
// streaming thread only puts each frame into a VideoFrameExchange and, when the window
// has taken the previous one, tells the window; it never waits for the window thread.
//
// The window comes from the window library (VideoWindowHost.h). Without one the renderer
// still takes and keeps every frame, and IVideoWindow works on the renderer's own state.
#pragma once

#include "dshow/core/Control.h"
#include "dshow/core/RendererFilter.h"
#include "dshow/filters/VideoFrameExchange.h"

#include <atomic>
#include <memory>
#include <optional>

namespace dshow {

class VideoRenderer final : public RendererFilter, public IVideoWindow {
public:
    VideoRenderer();
    ~VideoRenderer() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }

    // IVideoWindow. Every call answers VFW_E_NOT_CONNECTED while the input is not
    // connected. Until SetWindowPosition places it, the window has the video's size.
    // put_Owner(0) makes the window top-level again.
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* style) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* visible) override;

    // The frames on their way to the window.
    VideoFrameExchange& Frames() const { return *frames_; }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    // Refuses a type the window would have to turn or widen when the upstream pin also
    // offers the upright 32-bit one.
    HRESULT CheckConnection(IPin* upstream, const MediaType& type) override;
    HRESULT AllocatorRequirements(ALLOCATOR_PROPERTIES& props) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnStart() override;

private:
    // Applies a change to the window state under the control lock, once connected, and
    // hands the new state to the window.
    template <class Change>
    HRESULT ChangeWindow(Change change);
    // Reads the window state under the control lock, once connected.
    template <class Read>
    HRESULT ReadWindow(Read read) const;
    winapi::VideoWindowState CurrentState() const;

    const std::shared_ptr<VideoFrameExchange> frames_;
    const std::unique_ptr<winapi::VideoWindow> window_;
    // Set on each start: the frames come upright in 32 bits from a pool big enough to
    // keep two of them.
    std::atomic<bool> holdSamples_{false};

    // Guarded by the control lock.
    HWND owner_ = nullptr;
    LONG style_;
    std::optional<RECT> position_;
    bool visible_ = false;
};

} // namespace dshow
