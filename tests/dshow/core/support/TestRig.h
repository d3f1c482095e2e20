// What the graph manager does for filters, done by hand for tests of the base classes:
// membership of a test graph, a shared clock, state changes from downstream to
// upstream, and tearing the connections down again.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/BasePin.h"
#include "dshow/core/support/TestClock.h"
#include "dshow/core/support/TestGraph.h"

#include <string>
#include <vector>

namespace dshow::test {

// Video types the tests use: 32x24 at 1000 frames per second.
inline MediaType TestVideoType(const GUID& subtype, REFERENCE_TIME period = UNITS / 1000)
{
    const VideoSubtypeInfo info = DescribeVideoSubtype(subtype);
    return MakeVideoType(subtype, 32, 24, info.bitCount, info.compression, period);
}

class TestRig {
public:
    TestRig() = default;
    TestRig(const TestRig&) = delete;
    TestRig& operator=(const TestRig&) = delete;
    ~TestRig() { TearDown(); }

    // Filters are added upstream first.
    void Add(BaseFilter& filter, std::u16string name)
    {
        filter.JoinFilterGraph(graph.Get(), name.c_str());
        filter.SetSyncSource(clock.Get());
        filters_.push_back(&filter);
    }

    HRESULT Pause() { return Each([](BaseFilter& f) { return f.Pause(); }); }
    HRESULT Run()
    {
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        return Each([now](BaseFilter& f) { return f.Run(now); });
    }
    HRESULT Stop() { return Each([](BaseFilter& f) { return f.Stop(); }); }

    // Stops, breaks every connection on both sides and leaves the graph.
    void TearDown()
    {
        Stop();
        for (BaseFilter* filter : filters_) {
            for (std::size_t i = 0; i < filter->PinCount(); ++i)
                filter->Pin(i)->Disconnect();
            filter->SetSyncSource(nullptr);
            filter->JoinFilterGraph(nullptr, nullptr);
        }
        filters_.clear();
    }

    ComPtr<TestGraph> graph = MakeComObject<TestGraph>();
    ComPtr<TestClock> clock = MakeComObject<TestClock>();

private:
    template <class Change>
    HRESULT Each(Change change)
    {
        for (auto it = filters_.rbegin(); it != filters_.rend(); ++it)
            if (HRESULT hr = change(**it); FAILED(hr))
                return hr;
        return S_OK;
    }

    std::vector<BaseFilter*> filters_;
};

} // namespace dshow::test
