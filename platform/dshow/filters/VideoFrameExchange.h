// Hands video frames from a streaming thread to the window thread. The streaming thread
// writes each frame into the back buffer under a short lock as an upright 32-bit picture,
// what the window system paints natively (a 24-bit or bottom-up frame is widened or turned
// in the same one pass, with libyuv), replacing a
// frame the window has not taken yet (the latest frame wins); the window swaps it to the
// front and paints from there without the lock. Neither side ever waits for the other
// beyond one pass over a frame. Both buffers grow to the largest frame and then stay, so
// steady streaming allocates nothing.
#pragma once

#include "dshow/filters/VideoWindowHost.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace dshow {

class VideoFrameExchange final : public VideoFrameSource {
public:
    // Streaming thread: takes a 24- or 32-bit DIB of the header's size in. True when the
    // window has to be told: the frame before had been taken, so no notice is outstanding.
    bool Publish(const BITMAPINFOHEADER& header, const BYTE* bits);

    bool TakeLatestFrame() override;
    VideoFrameView CurrentFrame() const override;

    // Frames published since the exchange was made.
    std::uint64_t FramesPublished() const { return published_.load(); }

private:
    struct Buffer {
        BITMAPINFOHEADER header{};
        std::vector<BYTE> bits;
    };

    mutable std::mutex lock_;
    Buffer back_;          // guarded by lock_
    bool waiting_ = false; // guarded by lock_: back_ holds a frame the window has not taken
    Buffer front_;         // window thread; swapped under lock_
    std::atomic<std::uint64_t> published_{0};
};

} // namespace dshow
