// Base of samples that show data to a receiver without letting it change anything about
// them (a view shared with another branch, a queue's copy lent for one call): whoever
// shows the data sets its properties, and every setter refuses with E_NOTIMPL.
#pragma once

#include "dshow/core/Interfaces.h"

namespace dshow {

class ReadOnlySample : public IMediaSample {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT SetPreroll(BOOL preroll) override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;
    // Views carry no media times.
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;

protected:
    ReadOnlySample() = default;
    ~ReadOnlySample() = default;
};

} // namespace dshow
