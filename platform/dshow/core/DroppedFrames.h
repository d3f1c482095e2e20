// Frame counters of a live source pin, in the terms of IAMDroppedFrames: frames
// delivered, frames dropped (with the numbers of the latest ones) and the average size
// of a delivered frame. Updated on the streaming thread, read on the control thread;
// no allocation.
#pragma once

#include "winapi/WinTypes.h"

#include <array>
#include <mutex>

namespace dshow {

class DroppedFrames {
public:
    void CountDelivered(LONG bytes);
    void CountDropped(LONG frames = 1);
    // Frames counted as delivered that a stage downstream dropped after all. Their numbers
    // are not known there; the latest frame's number stands for them.
    void CountDroppedDownstream(LONG frames);
    void Reset();

    HRESULT GetNumDropped(LONG* dropped) const;
    HRESULT GetNumNotDropped(LONG* notDropped) const;
    // Up to `size` numbers of the latest dropped frames, oldest first (frames count
    // from 0 at the start of streaming, dropped and delivered alike).
    HRESULT GetDroppedInfo(LONG size, LONG* frames, LONG* copied) const;
    HRESULT GetAverageFrameSize(LONG* averageSize) const;

    static constexpr std::size_t kRememberedDrops = 64;

private:
    // Remembers `frames` drops numbered from `first` on (only the latest are kept).
    void RememberDrops(LONG first, LONG frames);

    mutable std::mutex lock_;
    LONG delivered_ = 0;
    LONG dropped_ = 0;
    long long deliveredBytes_ = 0;
    std::array<LONG, kRememberedDrops> recentDrops_{};
};

} // namespace dshow
