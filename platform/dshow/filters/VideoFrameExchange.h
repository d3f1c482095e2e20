// Hands video frames from a streaming thread to the window thread. The streaming thread
// copies each frame into the back buffer under a short lock, replacing a frame the
// window has not taken yet (the latest frame wins); the window swaps it to the front and
// paints from there without the lock. Neither side ever waits for the other beyond a
// copy. Both buffers grow to the largest frame and then stay, so steady streaming
// allocates nothing.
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
    // Streaming thread: copies `size` bytes of a frame in. True when the window has to be
    // told: the frame before had been taken, so no notice is outstanding.
    bool Publish(const BITMAPINFOHEADER& header, const BYTE* bits, std::size_t size);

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
