// A stand-in for the graph that filters join in tests: it takes their events
// (IMediaEventSink) and lets a test wait for them. Building graphs is not its job;
// tests connect pins and change states themselves.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"
#include "dshow/core/support/GraphEvents.h"
#include "support/Patience.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace dshow::test {

class TestGraph final : public ComObject<IFilterGraph, IMediaEventSink> {
public:
    TestGraph();

    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    HRESULT AddFilter(IBaseFilter*, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCOLESTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }

    std::vector<GraphEvent> Events() const;
    // The first event with this code, waiting up to `timeout` for it.
    std::optional<GraphEvent> WaitForEvent(LONG code, std::chrono::milliseconds timeout = testsupport::kHangGuard) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::vector<GraphEvent> events_;
};

} // namespace dshow::test
