#include "dshow/core/DroppedFrames.h"

#include <algorithm>

namespace dshow {

void DroppedFrames::CountDelivered(LONG bytes)
{
    std::lock_guard lock(lock_);
    ++delivered_;
    deliveredBytes_ += bytes;
}

void DroppedFrames::CountDropped(LONG frames)
{
    std::lock_guard lock(lock_);
    for (LONG i = 0; i < frames; ++i) {
        recentDrops_[static_cast<std::size_t>(dropped_) % kRememberedDrops] = delivered_ + dropped_;
        ++dropped_;
    }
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
    *averageSize = delivered_ ? static_cast<LONG>(deliveredBytes_ / delivered_) : 0;
    return S_OK;
}

} // namespace dshow
