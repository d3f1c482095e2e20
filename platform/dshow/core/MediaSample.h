// A media sample of a fixed pool: an allocator's, or a device's own buffers lent
// downstream. The sample's buffer and the sample object belong to the owner; when the last
// reference goes, the sample goes back to its owner instead of being deleted.
#pragma once

#include "dshow/core/Interfaces.h"

#include <atomic>
#include <optional>

namespace dshow {

// Where a sample goes back to when its last reference goes.
class SampleOwner {
public:
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

protected:
    ~SampleOwner() = default;
};

class MediaSample final : public IMediaSample {
public:
    MediaSample(SampleOwner& owner, BYTE* buffer, LONG size);
    ~MediaSample();
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    // The last release hands the sample back to its allocator.
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL preroll) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;

    // The allocator hands the sample out with its first reference and clears its
    // properties when it comes back.
    void HandOut();
    void ClearProperties();
    // Points a sample that is not handed out at other memory (a device buffer it lends).
    void SetBuffer(BYTE* buffer, LONG size);

private:
    SampleOwner& owner_;
    BYTE* buffer_;
    LONG size_;
    std::atomic<long> count_{0};

    LONG actualLength_ = 0;
    // Time stamps: none, a start only, or start and end.
    bool hasStart_ = false;
    bool hasEnd_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME end_ = 0;
    bool hasMediaTime_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaEnd_ = 0;
    bool sync_ = false;
    bool preroll_ = false;
    // Stream control marks a sample that other branches already read (a tee's capture
    // output after a hold), so this flag alone may change while the sample is shared.
    std::atomic<bool> discontinuity_{false};
    std::optional<MediaType> type_;
};

} // namespace dshow
