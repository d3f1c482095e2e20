/*
 * Carries a sample's times and flags from one IMediaSample to another and shows borrowed bytes as
 * a sample. SampleProperties::Of reads them off the original, Show points a LentSample at data and
 * properties, and ApplyTo writes properties onto another sample. Show stores only the pointer to
 * the bytes, so they must stay in place until the next Show.
 */
#include "dshow/core/LentSample.h"

#include "dshow/core/Errors.h"

namespace dshow {

SampleProperties SampleProperties::Of(IMediaSample& sample)
{
    SampleProperties properties;
    REFERENCE_TIME start = 0, end = 0;
    const HRESULT timed = sample.GetTime(&start, &end);
    // VFW_S_NO_STOP_TIME still brings a valid start; on any other result both times stay unset.
    if (timed == S_OK || timed == VFW_S_NO_STOP_TIME)
        properties.start = start;
    if (timed == S_OK)
        properties.end = end;
    properties.syncPoint = sample.IsSyncPoint() == S_OK;
    properties.discontinuity = sample.IsDiscontinuity() == S_OK;
    properties.preroll = sample.IsPreroll() == S_OK;
    return properties;
}

void SampleProperties::ApplyTo(IMediaSample& sample) const
{
    // The zeros are only fillers: without a start SetTime is not called, and without an end it
    // gets null.
    REFERENCE_TIME startTime = start.value_or(0), endTime = end.value_or(0);
    if (start)
        sample.SetTime(&startTime, end ? &endTime : nullptr);
    sample.SetSyncPoint(syncPoint);
    sample.SetDiscontinuity(discontinuity);
    sample.SetPreroll(preroll);
}

void LentSample::Show(BYTE* data, LONG length, const SampleProperties& properties)
{
    data_ = data;
    length_ = length;
    properties_ = properties;
}

ULONG LentSample::AddRef() { return static_cast<ULONG>(++count_); }

ULONG LentSample::Release() { return static_cast<ULONG>(--count_); }

HRESULT LentSample::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = data_;
    return S_OK;
}

LONG LentSample::GetSize() { return length_; }

LONG LentSample::GetActualDataLength() { return length_; }

HRESULT LentSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // Both pointers are required, even for a sample that has no end.
    if (!start || !end)
        return E_POINTER;
    if (!properties_.start)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = *properties_.start;
    if (!properties_.end)
        return VFW_S_NO_STOP_TIME;
    *end = *properties_.end;
    return S_OK;
}

HRESULT LentSample::IsSyncPoint() { return properties_.syncPoint ? S_OK : S_FALSE; }

HRESULT LentSample::IsPreroll() { return properties_.preroll ? S_OK : S_FALSE; }

HRESULT LentSample::IsDiscontinuity() { return properties_.discontinuity ? S_OK : S_FALSE; }

HRESULT LentSample::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    return S_FALSE; // the type never changes within a queue's run
}

} // namespace dshow
