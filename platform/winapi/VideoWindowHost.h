// The window a video renderer shows its frames in. The streaming layer draws nothing
// itself: the window library installs a factory for its own video window when it starts,
// so the media stack builds and runs without a GUI (the renderer then keeps its frames
// and its window state, and nothing is shown). Both layers stand on this one, so neither
// needs the other.
#pragma once

#include "winapi/Gdi.h"
#include "winapi/Window.h"

#include <functional>
#include <memory>

namespace winapi {

// A frame as the window paints it: a top-down 32-bit DIB (header.biHeight negative). bits
// is null while no frame has been taken yet.
struct VideoFrameView {
    BITMAPINFOHEADER header;
    const BYTE* bits;
};

// Where the window takes its frames from; the renderer keeps it filled.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    // Window thread: makes the newest frame the current one; false when none came since
    // the last call.
    virtual bool TakeLatestFrame() = 0;
    // Window thread: the current frame, valid until the next TakeLatestFrame.
    virtual VideoFrameView CurrentFrame() const = 0;
};

// Where the window is and how it looks, as IVideoWindow sets it.
struct VideoWindowState {
    HWND owner = nullptr;
    LONG style = 0; // window styles; WS_CHILD with an owner makes the window the owner's child
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    bool visible = false;
};

class VideoWindow {
public:
    virtual ~VideoWindow() = default;
    // Window thread: the window takes this state. A window with an owner but without
    // WS_CHILD, or with an owner that is no window, is a top-level window.
    virtual void Update(const VideoWindowState& state) = 0;
    // Streaming thread: a new frame waits in the source. Returns at once without waiting
    // for the window thread; the renderer calls it again only after the window has taken
    // the frame, so at most one repaint is ever pending.
    virtual void FrameArrived() = 0;
};

using VideoWindowFactory = std::function<std::unique_ptr<VideoWindow>(std::shared_ptr<VideoFrameSource> frames)>;

// Installs the factory of the window every renderer created from now on gets; an empty
// one removes it.
void SetVideoWindowFactory(VideoWindowFactory factory);

// The installed kind of window for a new renderer, or nullptr while none is installed.
std::unique_ptr<VideoWindow> CreateVideoWindow(std::shared_ptr<VideoFrameSource> frames);

} // namespace winapi
