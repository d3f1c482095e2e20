#include "dshow/core/DroppedFrames.h"

#include <algorithm>
#include <limits>

namespace dshow {
namespace {

// The counts are LONGs, as the interface has them; they stop at the largest one.
LONG SaturatingAdd(LONG count, LONG more)
{
    return count > std::numeric_limits<LONG>::max() - more ? std::numeric_limits<LONG>::max() : count + more;
}

} // namespace

void DroppedFrames::CountDelivered(LONG bytes)
{
    std::lock_guard lock(lock_);
    delivered_ = SaturatingAdd(delivered_, 1);
    deliveredBytes_ += bytes;
}

void DroppedFrames::CountDropped(LONG frames)
{
    if (frames <= 0)
        return;
    std::lock_guard lock(lock_);
    RememberDrops(SaturatingAdd(delivered_, dropped_), frames);
    dropped_ = SaturatingAdd(dropped_, frames);
}

void DroppedFrames::CountDroppedDownstream(LONG frames)
{
    if (frames <= 0)
        return;
    std::lock_guard lock(lock_);
    const LONG latest = std::max<LONG>(SaturatingAdd(delivered_, dropped_) - 1, 0);
    for (LONG i = std::max<LONG>(frames - static_cast<LONG>(kRememberedDrops), 0); i < frames; ++i)
        recentDrops_[(static_cast<std::size_t>(dropped_) + static_cast<std::size_t>(i)) % kRememberedDrops] = latest;
    dropped_ = SaturatingAdd(dropped_, frames);
    delivered_ -= frames;
}

void DroppedFrames::RememberDrops(LONG first, LONG frames)
{
    // Only the latest drops are kept, so a long gap costs no more than a short one.
    const LONG skipped = std::max<LONG>(frames - static_cast<LONG>(kRememberedDrops), 0);
    for (LONG i = skipped; i < frames; ++i)
        recentDrops_[(static_cast<std::size_t>(dropped_) + static_cast<std::size_t>(i)) % kRememberedDrops] =
            SaturatingAdd(first, i);
}

void DroppedFrames::Reset()
{
    std::lock_guard lock(lock_);
    delivered_ = dropped_ = 0;
    deliveredBytes_ = 0;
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
    // A drop downstream can be reported just before its frame is counted as delivered.
    *notDropped = std::max<LONG>(delivered_, 0);
    return S_OK;
}

HRESULT DroppedFrames::GetDroppedInfo(LONG size, LONG* frames, LONG* copied) const
{
    if (!frames || !copied)
        return E_POINTER;
    if (size <= 0)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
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
