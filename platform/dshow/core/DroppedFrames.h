// Frame counters of a live source pin, in the terms of IAMDroppedFrames: frames
// delivered, frames dropped (with the numbers of the latest ones) and the average size
// of a delivered frame. Updated on the streaming thread and by the stages downstream that
// drop frames after all, read on the control thread; no allocation.
#pragma once

#include "winapi/WinTypes.h"

#include <array>
#include <mutex>

namespace dshow {

class DroppedFrames {
public:
    // How a delivery ended for the frame: it went on, it was lost, or it came after the end
    // of the stream (the graph stopping) and counts as neither.
    enum class Outcome { Delivered, Dropped, Uncounted };

    // The streaming thread hands the next frame (of `bytes` bytes) downstream; it is
    // counted when the delivery ends, unless a stage downstream drops it meanwhile.
    void BeginDelivery(LONG bytes);
    void EndDelivery(Outcome outcome);
    // Frames the source lost before delivering them.
    void CountDropped(LONG frames = 1);
    // Frames a stage downstream dropped after all: first the one being delivered, when a
    // stage drops it as it arrives, then the latest frames counted as delivered (what a
    // queue lets go of is the newest it took).
    void CountDroppedDownstream(LONG frames);
    void Reset();

    HRESULT GetNumDropped(LONG* dropped) const;
    HRESULT GetNumNotDropped(LONG* notDropped) const;
    // Up to `size` numbers of the latest dropped frames, in the order they were counted
    // (frames count from 0 at the start of streaming, dropped and delivered alike).
    HRESULT GetDroppedInfo(LONG size, LONG* frames, LONG* copied) const;
    HRESULT GetAverageFrameSize(LONG* averageSize) const;

    static constexpr std::size_t kRememberedDrops = 64;

private:
    // Under lock_.
    void RememberDrop(LONG frame);
    LONG NextNumber() const;
    LONG TakeLatestDelivered();

    mutable std::mutex lock_;
    LONG delivered_ = 0;
    LONG dropped_ = 0;
    long long deliveredBytes_ = 0;
    std::array<LONG, kRememberedDrops> recentDrops_{};
    // The numbers of the latest delivered frames, newest on top; as many as drops are
    // remembered, since a drop downstream takes them from here.
    std::array<LONG, kRememberedDrops> recentDelivered_{};
    std::size_t deliveredTop_ = 0;
    std::size_t deliveredKept_ = 0;
    bool delivering_ = false;
    bool deliveringDropped_ = false;
    LONG deliveringNumber_ = 0;
    LONG deliveringBytes_ = 0;
};

} // namespace dshow
