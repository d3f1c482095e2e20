/*
 * Supplies the part of IMediaSample that is the same for each read-only view: interface lookup,
 * refusing setters and the missing media time. Data, flags and reference counting are left to the
 * derived class.
 */
#include "dshow/core/ReadOnlySample.h"

#include "dshow/core/Errors.h"

namespace dshow {

HRESULT ReadOnlySample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Other interfaces are refused, so a caller has to work through IMediaSample alone.
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ReadOnlySample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    // Null pointers are reported first, although nothing is ever written through them.
    return start && end ? VFW_E_MEDIA_TIME_NOT_SET : E_POINTER;
}

HRESULT ReadOnlySample::SetTime(REFERENCE_TIME*, REFERENCE_TIME*) { return E_NOTIMPL; }
HRESULT ReadOnlySample::SetSyncPoint(BOOL) { return E_NOTIMPL; }
HRESULT ReadOnlySample::SetPreroll(BOOL) { return E_NOTIMPL; }
HRESULT ReadOnlySample::SetActualDataLength(LONG) { return E_NOTIMPL; }
HRESULT ReadOnlySample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
HRESULT ReadOnlySample::SetDiscontinuity(BOOL) { return E_NOTIMPL; }
HRESULT ReadOnlySample::SetMediaTime(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }

} // namespace dshow
