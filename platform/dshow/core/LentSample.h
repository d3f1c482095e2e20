// A sample that a SampleQueue lends its consumer for one call: the queue's copy of a
// sample's bytes, times and flags. It belongs to the queue; a consumer that needs the
// data after the call copies it.
#pragma once

#include "dshow/core/ReadOnlySample.h"

#include <atomic>
#include <optional>

namespace dshow {

struct SampleProperties {
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> end; // only with a start
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;

    static SampleProperties Of(IMediaSample& sample);
    // Gives another sample these times and flags.
    void ApplyTo(IMediaSample& sample) const;
};

class LentSample final : public ReadOnlySample {
public:
    LentSample() = default;
    LentSample(const LentSample&) = delete;
    LentSample& operator=(const LentSample&) = delete;

    // Shows these bytes and properties until the next Show.
    void Show(BYTE* data, LONG length, const SampleProperties& properties);

    // Counted for form's sake: the queue owns the object.
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override;
    HRESULT IsPreroll() override;
    LONG GetActualDataLength() override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT IsDiscontinuity() override;

private:
    BYTE* data_ = nullptr;
    LONG length_ = 0;
    SampleProperties properties_;
    std::atomic<long> count_{1};
};

} // namespace dshow
