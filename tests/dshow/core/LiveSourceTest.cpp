// A live source at 1000 frames per second into a sink that keeps each sample for a
// while: the pool runs dry, frames are dropped and counted, and streaming allocates
// nothing once it runs.
#include "dshow/core/Errors.h"
#include "dshow/core/support/AllocationCounter.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

TEST(LiveSource, SlowSinkMakesItDropAndCountFramesWithoutAllocating)
{
    const MediaType type = TestVideoType(MEDIASUBTYPE_YUY2);
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{type}, 1ms);
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{type});
    sink->HoldSamples(10ms); // four buffers held 10 ms each: about 400 frames a second get through
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*sink, u"Sink");
    ASSERT_EQ(source->Out().Connect(&sink->Input(), nullptr), S_OK);
    ComPtr<IAMDroppedFrames> dropped;
    ASSERT_EQ(source->Out().QueryInterface(IID_IAMDroppedFrames, dropped.PutVoid()), S_OK);

    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(20));
    const std::size_t allocationsBefore = AllocationCount();
    const std::size_t countBefore = sink->Count();
    const bool streamed = sink->WaitForCount(countBefore + 100);
    const std::size_t allocationsAfter = AllocationCount();
    ASSERT_EQ(rig.Stop(), S_OK);

    EXPECT_TRUE(streamed);
    EXPECT_EQ(allocationsAfter, allocationsBefore) << "streaming allocated";

    LONG droppedCount = 0, delivered = 0, averageSize = 0;
    ASSERT_EQ(dropped->GetNumDropped(&droppedCount), S_OK);
    ASSERT_EQ(dropped->GetNumNotDropped(&delivered), S_OK);
    ASSERT_EQ(dropped->GetAverageFrameSize(&averageSize), S_OK);
    EXPECT_GT(source->Out().FramesWithoutBuffer(), 0u); // the pool ran dry, not only the thread late
    EXPECT_GE(static_cast<std::uint32_t>(droppedCount), source->Out().FramesWithoutBuffer());
    EXPECT_EQ(static_cast<std::size_t>(delivered), sink->Count());
    // Every frame is delivered or dropped, except one that may have come as streaming stopped.
    const auto accounted = static_cast<std::uint32_t>(droppedCount + delivered);
    EXPECT_GE(accounted + 1, source->Out().FramesProduced());
    EXPECT_LE(accounted, source->Out().FramesProduced());
    EXPECT_EQ(averageSize, static_cast<LONG>(type->lSampleSize));

    // The numbers of the latest dropped frames are the ones that never arrived.
    LONG numbers[16] = {};
    LONG copied = 0;
    ASSERT_EQ(dropped->GetDroppedInfo(16, numbers, &copied), S_OK);
    EXPECT_EQ(copied, std::min<LONG>(16, droppedCount));
    std::set<std::uint32_t> arrived;
    for (const Arrival& a : sink->Arrivals())
        arrived.insert(a.frame);
    for (LONG i = 0; i < copied; ++i) {
        EXPECT_EQ(arrived.count(static_cast<std::uint32_t>(numbers[i])), 0u) << numbers[i];
        if (i > 0) {
            EXPECT_GT(numbers[i], numbers[i - 1]);
        }
    }
    EXPECT_EQ(dropped->GetDroppedInfo(0, numbers, &copied), E_INVALIDARG);

    // The first sample after a gap says so, and only those.
    const auto arrivals = sink->Arrivals();
    ASSERT_FALSE(arrivals.empty());
    EXPECT_TRUE(arrivals.front().discontinuity);
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_EQ(arrivals[i].discontinuity, arrivals[i].frame != arrivals[i - 1].frame + 1) << i;
}

TEST(LiveSource, CountersStartAgainWithEachRun)
{
    const MediaType type = TestVideoType(MEDIASUBTYPE_YUY2);
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{type}, 1ms);
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{type});
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*sink, u"Sink");
    ASSERT_EQ(source->Out().Connect(&sink->Input(), nullptr), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(10));
    ASSERT_EQ(rig.Stop(), S_OK);
    ASSERT_EQ(rig.Pause(), S_OK);
    LONG delivered = -1;
    source->Out().GetNumNotDropped(&delivered);
    EXPECT_EQ(delivered, 0);
}

TEST(LiveSource, UnconnectedPinRunsNoThread)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)}, 1ms);
    ASSERT_EQ(source->Run(0), S_OK);
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return source->Out().FramesProduced() == 0; }, 10ms));
    ASSERT_EQ(source->Stop(), S_OK);
}

} // namespace
