// Hands video frames from a streaming thread to the window thread. The streaming thread
// puts each frame into the back slot under a short lock as an upright 32-bit picture,
// what the window system paints natively, replacing a frame the window has not taken yet
// (the latest frame wins); the window swaps it to the front and paints from there without
// the lock. A frame that already is upright 32-bit is kept by holding its sample, with no
// copy; any other is widened or turned in one libyuv pass into the slot's own buffer.
// Neither side ever waits for the other beyond one pass over a frame. The buffers grow to
// the largest frame and then stay, so steady streaming allocates nothing.
#pragma once

#include "com/ComPtr.h"
#include "dshow/core/Interfaces.h"
#include "winapi/VideoWindowHost.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace dshow {

class VideoFrameExchange final : public winapi::VideoFrameSource {
public:
    // Streaming thread: takes a 24- or 32-bit DIB of the header's size in, copying it. True
    // when the window has to be told: the frame before had been taken, so no notice is
    // outstanding.
    bool Publish(const BITMAPINFOHEADER& header, const BYTE* bits);
    // Streaming thread: keeps the sample holding an upright 32-bit DIB of the header's size
    // at bits until a newer frame replaces it, or, once shown, until the window takes the
    // next one. The sample's pool needs two buffers besides the one being filled, so that
    // its producer never waits for the window. True as for Publish.
    bool PublishHeld(const BITMAPINFOHEADER& header, IMediaSample* sample, const BYTE* bits);

    bool TakeLatestFrame() override;
    winapi::VideoFrameView CurrentFrame() const override;

    // Frames published since the exchange was made.
    std::uint64_t FramesPublished() const { return published_.load(); }

private:
    struct Slot {
        BITMAPINFOHEADER header{};
        const BYTE* pixels = nullptr; // into copy or into sample
        std::vector<BYTE> copy;
        ComPtr<IMediaSample> sample;
    };
    // Under lock_: the back slot holds a new frame; returns the sample it held before, to
    // be released once the lock is left.
    ComPtr<IMediaSample> FillBack(const BITMAPINFOHEADER& header, ComPtr<IMediaSample> sample, const BYTE* pixels,
                                  bool& tell);

    mutable std::mutex lock_;
    Slot back_;            // guarded by lock_
    bool waiting_ = false; // guarded by lock_: back_ holds a frame the window has not taken
    Slot front_;           // window thread; swapped under lock_
    std::atomic<std::uint64_t> published_{0};
};

} // namespace dshow
