// Once streaming runs, the stock filters allocate nothing per frame: a live source through
// the Smart Tee, a grabber that buffers and calls back on the capture side, and the
// converter and a grabber on the preview side.
#include "dshow/core/support/AllocationCounter.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/filters/ColourSpaceConverter.h"
#include "dshow/filters/NullRenderer.h"
#include "dshow/filters/SampleGrabber.h"
#include "dshow/filters/SmartTee.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// Runs a live source through a tee into two branches and compares the allocation count at two
// moments while both are streaming. The callbacks only count their calls, which shows that each
// branch was moving in between without adding allocations of their own. The order is what makes
// the result hold: connect and configure, run, warm up, read the counters, stream some more, read
// them again, and only then stop.
class CountingCallback final : public ComObject<ISampleGrabberCB> {
public:
    // Both grabbers are set to method 1, so the test relies on BufferCB alone.
    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double, BYTE*, LONG) override
    {
        ++calls;
        return S_OK;
    }
    // Atomic because the streaming side adds to it while the test thread polls it.
    std::atomic<std::size_t> calls{0};
};

TEST(StockFilters, StreamWithoutAllocating)
{
    // Read before any filter exists, so that building the graph must raise the count. If it did
    // not, the equality at the end would prove nothing.
    const std::size_t atStart = AllocationCount();
    // UNITS / 1000 is a frame time of 1 ms, the same as the period given to the source.
    const MediaType yuy2 = MakeVideoType(MEDIASUBTYPE_YUY2, 160, 120, 16,
                                         DescribeVideoSubtype(MEDIASUBTYPE_YUY2).compression, UNITS / 1000);
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{yuy2}, 1ms);
    auto tee = MakeComObject<SmartTee>();
    auto captureGrabber = MakeComObject<SampleGrabber>();
    auto captureSink = MakeComObject<TestSink>(std::vector<MediaType>{yuy2});
    auto converter = MakeComObject<ColourSpaceConverter>();
    auto previewGrabber = MakeComObject<SampleGrabber>();
    auto previewSink = MakeComObject<NullRenderer>();
    auto captureCallback = MakeComObject<CountingCallback>();
    auto previewCallback = MakeComObject<CountingCallback>();
    TestRig rig;
    // The first entry spells out the pair type so that the list can be deduced; the rest convert
    // to it.
    for (auto [filter, name] : {std::pair<BaseFilter*, const char16_t*>{source.Get(), u"Source"},
                                {tee.Get(), u"Tee"},
                                {captureGrabber.Get(), u"Capture grabber"},
                                {captureSink.Get(), u"Capture sink"},
                                {converter.Get(), u"Converter"},
                                {previewGrabber.Get(), u"Preview grabber"},
                                {previewSink.Get(), u"Preview sink"}})
        rig.Add(*filter, name);

    ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Capture().Connect(&captureGrabber->Input(), nullptr), S_OK);
    ASSERT_EQ(captureGrabber->Output().Connect(&captureSink->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Preview().Connect(&converter->Input(), nullptr), S_OK);
    ASSERT_EQ(converter->Output().Connect(&previewGrabber->Input(), nullptr), S_OK);
    ASSERT_EQ(previewGrabber->Output().Connect(&previewSink->Input(), nullptr), S_OK);
    ASSERT_EQ(captureGrabber->SetBufferSamples(TRUE), S_OK);
    ASSERT_EQ(captureGrabber->SetCallback(captureCallback.Get(), 1), S_OK);
    ASSERT_EQ(previewGrabber->SetCallback(previewCallback.Get(), 1), S_OK);

    ASSERT_EQ(rig.Run(), S_OK);
    // The warm-up lets allocations made for the first frames happen before the count is read.
    ASSERT_TRUE(captureSink->WaitForCount(20));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return previewCallback->calls >= 5; }));
    const std::size_t allocationsBefore = AllocationCount();
    const std::size_t captureBefore = captureCallback->calls, previewBefore = previewCallback->calls;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        // Strictly more than 20 and 5, so at least 21 capture and 6 preview calls fall inside the
        // window. Preview asks for fewer because the tee may drop frames there.
        return captureCallback->calls > captureBefore + 20 && previewCallback->calls > previewBefore + 5;
    }));
    // Read before Stop and the checks below, whose own allocations would otherwise be counted as
    // streaming.
    const std::size_t allocationsAfter = AllocationCount();
    const std::size_t captureAfter = captureCallback->calls, previewAfter = previewCallback->calls;
    ASSERT_EQ(rig.Stop(), S_OK);

    // Both branches streamed while the allocations were counted.
    EXPECT_GT(captureAfter - captureBefore, 20u);
    EXPECT_GT(previewAfter - previewBefore, 5u);
    EXPECT_GT(allocationsBefore, atStart); // the counter sees this program's allocations
    EXPECT_EQ(allocationsAfter, allocationsBefore) << "streaming allocated";
    // Cleared once the graph has stopped, so that the grabbers no longer hold the callbacks.
    captureGrabber->SetCallback(nullptr, 0);
    previewGrabber->SetCallback(nullptr, 0);
}

} // namespace
