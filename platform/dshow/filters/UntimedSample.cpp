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

HRESULT UntimedSample::QueryInterface(REFIID riid, void** ppv)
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

ULONG UntimedSample::AddRef() { return static_cast<ULONG>(++count_); }

ULONG UntimedSample::Release()
{
    const long left = --count_;
    if (left == 0) {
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
    return start && end ? VFW_E_SAMPLE_TIME_NOT_SET : E_POINTER;
}

HRESULT UntimedSample::IsSyncPoint() { return shown_->IsSyncPoint(); }

HRESULT UntimedSample::IsPreroll() { return shown_->IsPreroll(); }

LONG UntimedSample::GetActualDataLength() { return shown_->GetActualDataLength(); }

HRESULT UntimedSample::GetMediaType(AM_MEDIA_TYPE** type) { return shown_->GetMediaType(type); }

HRESULT UntimedSample::IsDiscontinuity() { return shown_->IsDiscontinuity(); }

HRESULT UntimedSample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    return start && end ? VFW_E_MEDIA_TIME_NOT_SET : E_POINTER;
}

// The buffer is shared with the other branch, so nothing about it may change.
HRESULT UntimedSample::SetTime(REFERENCE_TIME*, REFERENCE_TIME*) { return E_NOTIMPL; }
HRESULT UntimedSample::SetSyncPoint(BOOL) { return E_NOTIMPL; }
HRESULT UntimedSample::SetPreroll(BOOL) { return E_NOTIMPL; }
HRESULT UntimedSample::SetActualDataLength(LONG) { return E_NOTIMPL; }
HRESULT UntimedSample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
HRESULT UntimedSample::SetDiscontinuity(BOOL) { return E_NOTIMPL; }
HRESULT UntimedSample::SetMediaTime(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }

} // namespace dshow
