/*
 * Wraps an existing sample and forwards its calls, but withholds the time stamps. Show takes a
 * reference on the owner and on the sample; the Release that brings the count to zero gives both
 * back and makes the view available again.
 */
#include "dshow/filters/UntimedSample.h"

#include "dshow/core/Errors.h"

#include <utility>

namespace dshow {

UntimedSample::UntimedSample(IUnknown& owner) : owner_(owner) {}

IMediaSample* UntimedSample::Show(IMediaSample* sample)
{
    free_.store(false);
    owner_.AddRef();
    sample->AddRef();
    shown_ = sample;
    count_.store(1);
    return this;
}

ULONG UntimedSample::AddRef() { return static_cast<ULONG>(++count_); }

ULONG UntimedSample::Release()
{
    const long left = --count_;
    if (left == 0) {
        // Fetched beforehand, so that no member is read once free_ is set and the view may be
        // shown anew.
        IUnknown& owner = owner_;
        std::exchange(shown_, nullptr)->Release();
        free_.store(true);
        owner.Release(); // last: it may destroy the owner and this view with it
    }
    return static_cast<ULONG>(left);
}

HRESULT UntimedSample::GetPointer(BYTE** buffer) { return shown_->GetPointer(buffer); }

LONG UntimedSample::GetSize() { return shown_->GetSize(); }

HRESULT UntimedSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // Fails even with valid pointers and leaves both times unwritten, so callers must check the
    // result.
    return start && end ? VFW_E_SAMPLE_TIME_NOT_SET : E_POINTER;
}

HRESULT UntimedSample::IsSyncPoint() { return shown_->IsSyncPoint(); }

HRESULT UntimedSample::IsPreroll() { return shown_->IsPreroll(); }

LONG UntimedSample::GetActualDataLength() { return shown_->GetActualDataLength(); }

HRESULT UntimedSample::GetMediaType(AM_MEDIA_TYPE** type) { return shown_->GetMediaType(type); }

HRESULT UntimedSample::IsDiscontinuity() { return shown_->IsDiscontinuity(); }

} // namespace dshow
