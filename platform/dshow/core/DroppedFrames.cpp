/*
 * Sorts the frames of a live source into delivered and dropped, keeping the numbers of the latest
 * of both in rings. A frame gets its number in BeginDelivery and its place in EndDelivery; between
 * the two lock_ is free, so a stage downstream can report the frame dropped from inside the
 * delivery call. Such a report also turns frames already counted as delivered back into dropped
 * ones. The getters take the same lock.
 */
#include "dshow/core/DroppedFrames.h"

#include <algorithm>
#include <limits>

namespace dshow {
namespace {

// The counts are LONGs, as the interface has them; they stop at the largest one.
LONG SaturatingAdd(LONG count, LONG more)
{
    // Compares before adding, since signed overflow is undefined; more must not be negative.
    return count > std::numeric_limits<LONG>::max() - more ? std::numeric_limits<LONG>::max() : count + more;
}

} // namespace

// Moving a frame from delivered to dropped leaves the sum alone, so numbering goes on undisturbed.
LONG DroppedFrames::NextNumber() const { return SaturatingAdd(delivered_, dropped_); }

void DroppedFrames::RememberDrop(LONG frame)
{
    // The count before this drop picks the slot: the 65th drop, with dropped_ at 64, overwrites
    // slot 0.
    recentDrops_[static_cast<std::size_t>(dropped_) % kRememberedDrops] = frame;
    dropped_ = SaturatingAdd(dropped_, 1);
}

LONG DroppedFrames::TakeLatestDelivered()
{
    // With no number kept, the last one given out stands in, but not below 0.
    if (deliveredKept_ == 0)
        return std::max<LONG>(NextNumber() - 1, 0);
    --deliveredKept_;
    --deliveredTop_;
    return recentDelivered_[deliveredTop_ % kRememberedDrops];
}

void DroppedFrames::BeginDelivery(LONG bytes)
{
    std::lock_guard lock(lock_);
    delivering_ = true;
    deliveringDropped_ = false;
    deliveringNumber_ = NextNumber();
    deliveringBytes_ = bytes;
}

void DroppedFrames::EndDelivery(Outcome outcome)
{
    std::lock_guard lock(lock_);
    delivering_ = false;
    if (deliveringDropped_)
        return; // counted when it was dropped
    if (outcome == Outcome::Dropped) {
        RememberDrop(deliveringNumber_);
    } else if (outcome == Outcome::Delivered) {
        delivered_ = SaturatingAdd(delivered_, 1);
        deliveredBytes_ += deliveringBytes_;
        recentDelivered_[deliveredTop_++ % kRememberedDrops] = deliveringNumber_;
        deliveredKept_ = std::min(deliveredKept_ + 1, kRememberedDrops);
    }
}

void DroppedFrames::CountDropped(LONG frames)
{
    if (frames <= 0)
        return;
    std::lock_guard lock(lock_);
    // Only the latest drops are kept, so a long gap costs no more than a short one.
    const LONG first = NextNumber();
    // With 100 frames from number 10, 36 are only counted and numbers 46 to 109 fill the whole
    // ring.
    const LONG skipped = std::max<LONG>(frames - static_cast<LONG>(kRememberedDrops), 0);
    dropped_ = SaturatingAdd(dropped_, skipped);
    for (LONG i = skipped; i < frames; ++i)
        RememberDrop(SaturatingAdd(first, i));
}

void DroppedFrames::CountDroppedDownstream(LONG frames)
{
    if (frames <= 0)
        return;
    std::lock_guard lock(lock_);
    // With frames 0 to 9 delivered, frame 10 under way and 3 reported, 10 is remembered first,
    // then 9 and 8 are taken back and stored as 8, 9.
    if (delivering_ && !deliveringDropped_) {
        deliveringDropped_ = true;
        RememberDrop(deliveringNumber_);
        --frames;
    }
    // Taken newest first, remembered oldest first.
    std::array<LONG, kRememberedDrops> numbers{};
    const LONG fromDelivered = std::min(frames, delivered_);
    const LONG remembered = std::min<LONG>(fromDelivered, static_cast<LONG>(kRememberedDrops));
    for (LONG i = 0; i < remembered; ++i)
        numbers[static_cast<std::size_t>(i)] = TakeLatestDelivered();
    delivered_ -= fromDelivered;
    dropped_ = SaturatingAdd(dropped_, frames - remembered);
    for (LONG i = remembered; i > 0; --i)
        RememberDrop(numbers[static_cast<std::size_t>(i - 1)]);
}

void DroppedFrames::Reset()
{
    std::lock_guard lock(lock_);
    delivered_ = dropped_ = 0;
    deliveredBytes_ = 0;
    deliveredTop_ = deliveredKept_ = 0;
    delivering_ = deliveringDropped_ = false;
}

HRESULT DroppedFrames::GetNumDropped(LONG* dropped) const
{
    if (!dropped)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *dropped = dropped_;
    return S_OK;
}

HRESULT DroppedFrames::GetNumNotDropped(LONG* notDropped) const
{
    if (!notDropped)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *notDropped = delivered_;
    return S_OK;
}

HRESULT DroppedFrames::GetDroppedInfo(LONG size, LONG* frames, LONG* copied) const
{
    if (!frames || !copied)
        return E_POINTER;
    if (size <= 0)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    // Reading starts count drops back, oldest first: 70 drops and a size of 10 read slots 60 to
    // 63, then 0 to 5.
    const LONG remembered = std::min<LONG>(dropped_, static_cast<LONG>(kRememberedDrops));
    const LONG count = std::min(size, remembered);
    for (LONG i = 0; i < count; ++i)
        frames[i] = recentDrops_[static_cast<std::size_t>(dropped_ - count + i) % kRememberedDrops];
    *copied = count;
    return S_OK;
}

HRESULT DroppedFrames::GetAverageFrameSize(LONG* averageSize) const
{
    if (!averageSize)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *averageSize = delivered_ > 0 ? static_cast<LONG>(deliveredBytes_ / delivered_) : 0;
    return S_OK;
}

} // namespace dshow
