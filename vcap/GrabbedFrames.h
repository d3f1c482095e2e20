// What the capture control keeps from one grabbed frame to the next, so that turning the
// kept buffer into the bitmap of OnBitmapGrabbed allocates nothing once a frame of its size
// has been shown: the frame format of the grabber's connection (asking the grabber for it
// hands out memory), the bitmaps' pixel storage, and room for the bitmap itself. Each
// bitmap is still made for its frame and freed after the event.
#pragma once

#include "dshow/core/SampleGrabber.h"
#include "vcap/SampleGrabberCB.h"

#include <memory>
#include <optional>

// A bitmap header with the colour masks of a bit-field format behind it, as drawing reads
// them.
struct TFrameFormat {
    BITMAPINFOHEADER header;
    DWORD masks[3];
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

class TGrabbedFrames {
public:
    // The frame format of the grabber's connection, read once per connection; empty when
    // the grabber is not connected or its frames cannot be drawn.
    const std::optional<TFrameFormat>& Format(ISampleGrabber& grabber);
    // The grabber was connected again, perhaps in another format.
    void Reconnected() { formatRead_ = false; }

    // A TCapturedBitmap made for one frame in the kept room and pixel storage; freed when
    // this goes, the storage kept for the next frame.
    class Bitmap {
    public:
        explicit Bitmap(TGrabbedFrames& frames);
        ~Bitmap();
        Bitmap(const Bitmap&) = delete;
        Bitmap& operator=(const Bitmap&) = delete;
        TCapturedBitmap* operator->() const { return bitmap_; }
        TCapturedBitmap* Get() const { return bitmap_; }

    private:
        TGrabbedFrames& frames_;
        // A frame drawn while another one's event runs (a handler that processes messages)
        // finds the room taken and gets a bitmap of its own.
        std::unique_ptr<TCapturedBitmap> own_;
        TCapturedBitmap* bitmap_;
    };

private:
    bool formatRead_ = false;
    std::optional<TFrameFormat> format_;
    TBitmap pixels_;
    std::optional<TCapturedBitmap> room_;
};
