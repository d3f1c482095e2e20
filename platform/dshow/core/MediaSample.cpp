/*
 * Implements a pooled sample: a reference count, a pointer to memory it does not own, and the
 * properties stamped on that memory. The owner calls HandOut before passing the sample on, holders
 * then set and read the properties, and the last Release sends it to owner_.ReleaseBuffer. The
 * optional stamps are guarded by flags, so a getter reports an unset stamp through its result code
 * and does not hand out stale numbers.
 */
#include "dshow/core/MediaSample.h"

#include "dshow/core/Errors.h"

namespace dshow {

MediaSample::MediaSample(SampleOwner& owner, BYTE* buffer, LONG size)
    : owner_(owner), buffer_(buffer), size_(size)
{
}

MediaSample::~MediaSample() = default;

HRESULT MediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG MediaSample::AddRef() { return static_cast<ULONG>(++count_); }

ULONG MediaSample::Release()
{
    // The new count is kept in a local so that the return value needs no member after
    // ReleaseBuffer, when this object may be gone.
    const long left = --count_;
    if (left == 0)
        owner_.ReleaseBuffer(this); // may destroy the allocator and with it this sample
    return static_cast<ULONG>(left);
}

// A pooled sample rests at count zero; storing one gives the receiver its reference directly.
void MediaSample::HandOut() { count_.store(1); }

void MediaSample::SetBuffer(BYTE* buffer, LONG size)
{
    buffer_ = buffer;
    size_ = size;
}

void MediaSample::ClearProperties()
{
    // The old stamp values stay in their fields; dropping the flags is enough to hide them.
    actualLength_ = 0;
    hasStart_ = hasEnd_ = hasMediaTime_ = false;
    sync_ = preroll_ = false;
    discontinuity_ = false;
    type_.reset();
}

HRESULT MediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

LONG MediaSample::GetSize() { return size_; }

HRESULT MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    if (!start || !end)
        return E_POINTER;
    if (!hasStart_)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    // With a start of 500 and no end, the caller gets 500 and 501 and a success code, so both
    // outputs are usable.
    if (!hasEnd_) {
        // A start without an end: the end is taken as one past the start.
        *end = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *end = end_;
    return S_OK;
}

HRESULT MediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // A null start clears both stamps even if an end is given; an end never stands alone.
    hasStart_ = start != nullptr;
    hasEnd_ = start != nullptr && end != nullptr;
    if (start)
        start_ = *start;
    if (hasEnd_)
        end_ = *end;
    return S_OK;
}

HRESULT MediaSample::IsSyncPoint() { return sync_ ? S_OK : S_FALSE; }

HRESULT MediaSample::SetSyncPoint(BOOL sync)
{
    sync_ = sync != FALSE;
    return S_OK;
}

HRESULT MediaSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }

HRESULT MediaSample::SetPreroll(BOOL preroll)
{
    preroll_ = preroll != FALSE;
    return S_OK;
}

LONG MediaSample::GetActualDataLength() { return actualLength_; }

HRESULT MediaSample::SetActualDataLength(LONG length)
{
    // A length equal to size_ is accepted. A refused length leaves the previous one in place.
    if (length < 0 || length > size_)
        return VFW_E_BUFFER_OVERFLOW;
    actualLength_ = length;
    return S_OK;
}

HRESULT MediaSample::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!type_)
        return S_FALSE;
    *type = CreateMediaTypeRecord(type_->Get());
    // The caller owns this copy, which stays valid after the sample is recycled.
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT MediaSample::SetMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        type_.reset();
    else
        type_.emplace(*type);
    return S_OK;
}

HRESULT MediaSample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }

HRESULT MediaSample::SetDiscontinuity(BOOL discontinuity)
{
    discontinuity_ = discontinuity != FALSE;
    return S_OK;
}

HRESULT MediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start || !end)
        return E_POINTER;
    if (!hasMediaTime_)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *start = mediaStart_;
    *end = mediaEnd_;
    return S_OK;
}

HRESULT MediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start) {
        hasMediaTime_ = false;
        return S_OK;
    }
    // Unlike SetTime, a start here needs an end; the check comes before any field changes, so a
    // failed call keeps the old pair.
    if (!end)
        return E_POINTER;
    hasMediaTime_ = true;
    mediaStart_ = *start;
    mediaEnd_ = *end;
    return S_OK;
}

} // namespace dshow
