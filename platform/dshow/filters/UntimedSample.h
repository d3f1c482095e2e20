// A read-only view of another sample without its time stamps, as the Smart Tee's preview
// output passes samples on: the same buffer, no copy. Views are made once and reused; a
// view handed out holds the sample it shows and a reference on its owner, so neither goes
// while someone downstream still holds the view.
#pragma once

#include "dshow/core/ReadOnlySample.h"

#include <atomic>

namespace dshow {

class UntimedSample final : public ReadOnlySample {
public:
    explicit UntimedSample(IUnknown& owner);
    UntimedSample(const UntimedSample&) = delete;
    UntimedSample& operator=(const UntimedSample&) = delete;

    // True while nobody holds the view.
    bool IsFree() const { return free_.load(); }
    // Shows `sample` and hands the view out with its first reference. Only for a free view.
    IMediaSample* Show(IMediaSample* sample);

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
    IUnknown& owner_;
    IMediaSample* shown_ = nullptr; // counted while the view is out
    std::atomic<long> count_{0};
    // Set only once the shown sample is let go, so a view is never reused half released.
    std::atomic<bool> free_{true};
};

} // namespace dshow
