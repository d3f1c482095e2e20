// The filter state machine, graph membership, the clock, events to the graph, and
// the guarantee that Stop leaves no streaming thread inside a filter.
#include "dshow/core/Errors.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"

#include <gtest/gtest.h>


using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

struct SourceToSinkChain {
    SourceToSinkChain()
    {
        rig.Add(*source, u"Source");
        rig.Add(*sink, u"Sink");
        EXPECT_EQ(source->Out().Connect(&sink->Input(), nullptr), S_OK);
    }

    ComPtr<TestSource> source = MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)}, 1ms);
    ComPtr<TestSink> sink = MakeComObject<TestSink>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)});
    TestRig rig;
};

struct SourceToSink : SourceToSinkChain, testing::Test {};

FILTER_STATE StateOf(IBaseFilter& filter, HRESULT* result = nullptr)
{
    FILTER_STATE state{};
    const HRESULT hr = filter.GetState(0, &state);
    if (result)
        *result = hr;
    return state;
}

TEST_F(SourceToSink, StoppedPausedRunningStopped)
{
    HRESULT hr = E_FAIL;
    EXPECT_EQ(StateOf(*source, &hr), State_Stopped);
    EXPECT_EQ(hr, S_OK);

    ASSERT_EQ(rig.Pause(), S_OK);
    EXPECT_EQ(StateOf(*source, &hr), State_Paused);
    EXPECT_EQ(hr, VFW_S_CANT_CUE); // a live source has nothing to show while paused
    EXPECT_EQ(StateOf(*sink, &hr), State_Paused);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return sink->Count() == 0; }, 30ms));

    ASSERT_EQ(rig.Run(), S_OK);
    EXPECT_EQ(StateOf(*source), State_Running);
    ASSERT_TRUE(sink->WaitForCount(10));

    ASSERT_EQ(rig.Pause(), S_OK);
    const std::size_t whilePaused = sink->Count();
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return sink->Count() == whilePaused; }, 30ms));

    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(whilePaused + 10));
    ASSERT_EQ(rig.Stop(), S_OK);
    EXPECT_EQ(StateOf(*source), State_Stopped);
    EXPECT_EQ(StateOf(*sink), State_Stopped);
    const std::size_t afterStop = sink->Count();
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return sink->Count() == afterStop; }, 30ms));
    EXPECT_TRUE(rig.graph->Events().empty());
}

TEST_F(SourceToSink, SamplesAreStampedInStreamTimeFromTheRunStart)
{
    REFERENCE_TIME beforeRun = 0, afterStop = 0;
    rig.clock->GetTime(&beforeRun);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(20));
    rig.Stop();
    rig.clock->GetTime(&afterStop);
    const auto arrivals = sink->Arrivals();
    ASSERT_GE(arrivals.size(), 20u);
    // Stream time counts from the run's start: no stamp before it, none beyond the time
    // the run has lasted (a stamp on the clock itself would be far beyond).
    for (const Arrival& a : arrivals) {
        EXPECT_GE(a.start, 0);
        EXPECT_LE(a.start, afterStop - beforeRun);
    }
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        ASSERT_TRUE(arrivals[i].timed);
        EXPECT_EQ(arrivals[i].end - arrivals[i].start, UNITS / 1000); // AvgTimePerFrame
        if (i > 0) {
            EXPECT_GT(arrivals[i].start, arrivals[i - 1].start);
            EXPECT_GT(arrivals[i].frame, arrivals[i - 1].frame);
        }
    }
}

TEST_F(SourceToSink, WithoutAClockSamplesCarryNoTimes)
{
    source->SetSyncSource(nullptr);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(3));
    rig.Stop();
    for (const Arrival& a : sink->Arrivals())
        EXPECT_FALSE(a.timed);
}

// The sink sleeps inside Receive while it is stopped; once Stop has returned, the
// Receive in progress has left and no later sample gets in, though the source goes on.
TEST_F(SourceToSink, StopWaitsForTheReceiveInProgressAndLetsNothingInAfter)
{
    sink->SleepInReceive(40ms);
    ASSERT_EQ(rig.Run(), S_OK);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(sink->WaitUntilSleepingInReceive());
        ASSERT_EQ(sink->Stop(), S_OK);
        EXPECT_FALSE(sink->InsideReceive());
        const std::size_t atStop = sink->Count();
        // The source keeps pushing into the stopped sink: a few of its frames later
        // (each one has been offered before the next is made), still nothing got in.
        const std::uint32_t produced = source->Out().FramesProduced();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return source->Out().FramesProduced() >= produced + 3; }));
        EXPECT_EQ(sink->Count(), atStop);
        EXPECT_FALSE(sink->InsideReceive());
        REFERENCE_TIME now = 0;
        rig.clock->GetTime(&now);
        ASSERT_EQ(sink->Run(now), S_OK);
    }
    ASSERT_EQ(rig.Stop(), S_OK);
    EXPECT_TRUE(rig.graph->Events().empty()); // refused samples are no error
}

TEST_F(SourceToSink, ReceiveWhileStoppedIsRefused)
{
    auto pool = MakeComObject<MemAllocator>();
    ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
    pool->SetProperties(&request, &actual);
    pool->Commit();
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(sink->Input().QueryInterface(IID_IMemInputPin, input.PutVoid()), S_OK);
    EXPECT_EQ(input->Receive(sample.Get()), VFW_E_WRONG_STATE);
    EXPECT_EQ(sink->Count(), 0u);
}

// A failure on the streaming thread, of the device or downstream, becomes EC_ERRORABORT
// with its HRESULT and ends streaming.
TEST(StreamingFailure, BecomesAnErrorAbortEvent)
{
    for (const bool downstream : {false, true}) {
        SCOPED_TRACE(downstream ? "downstream" : "device");
        SourceToSinkChain chain;
        const HRESULT failure = downstream ? E_OUTOFMEMORY : HRESULT_FROM_ERRNO(19);
        if (downstream)
            chain.sink->FailReceives(failure);
        else
            chain.source->Out().FailAtFrame(5, failure);
        ASSERT_EQ(chain.rig.Run(), S_OK);
        const auto event = chain.rig.graph->WaitForEvent(EC_ERRORABORT);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->param1, failure);
        EXPECT_EQ(event->param2, 0);
        const std::uint32_t atFailure = chain.source->Out().FramesProduced();
        EXPECT_TRUE(testsupport::HoldsThroughout([&] { return chain.source->Out().FramesProduced() == atFailure; }, 20ms))
            << "the streaming thread stopped asking";
        // A failing sink reports its error, and the source the end of its streaming with
        // the same error (the graph passes on the first of a run).
        const auto events = chain.rig.graph->Events();
        EXPECT_EQ(events.size(), downstream ? 2u : 1u);
        for (const GraphEvent& e : events) {
            EXPECT_EQ(e.code, EC_ERRORABORT);
            EXPECT_EQ(e.param1, failure);
        }
        ASSERT_EQ(chain.rig.Stop(), S_OK);
        if (!downstream) {
            EXPECT_LE(chain.sink->Count(), 5u); // fewer when frames were lost to a late thread
        }
    }
}

TEST_F(SourceToSink, EndOfStreamCompletesOncePerRun)
{
    ComPtr<IPin> input(&sink->Input());
    EXPECT_EQ(input->EndOfStream(), VFW_E_WRONG_STATE);

    ASSERT_EQ(sink->Pause(), S_OK);
    EXPECT_EQ(input->EndOfStream(), S_OK);
    EXPECT_FALSE(rig.graph->WaitForEvent(EC_COMPLETE, 20ms)); // held until the sink runs
    ASSERT_EQ(sink->Run(0), S_OK);
    const auto complete = rig.graph->WaitForEvent(EC_COMPLETE);
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->param1, S_OK);
    EXPECT_EQ(complete->param2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sink.Get())));
    EXPECT_EQ(input->EndOfStream(), S_OK);
    EXPECT_EQ(rig.graph->Events().size(), 1u);

    ASSERT_EQ(sink->Stop(), S_OK);
    ASSERT_EQ(sink->Run(0), S_OK);
    EXPECT_EQ(input->EndOfStream(), S_OK);
    EXPECT_EQ(rig.graph->Events().size(), 2u);
    sink->Stop();
}

TEST(FilterMembership, NameGraphClockAndClass)
{
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{});
    auto graph = MakeComObject<TestGraph>();
    auto clock = MakeComObject<TestClock>();
    CLSID clsid{};
    ASSERT_EQ(sink->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestSink);

    FILTER_INFO info{};
    ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], u'\0');
    EXPECT_EQ(info.pGraph, nullptr);

    ASSERT_EQ(sink->JoinFilterGraph(graph.Get(), u"My Sink"), S_OK);
    EXPECT_EQ(graph->RefCount(), 1u);
    EXPECT_TRUE(sink->NotifyEvent(EC_PAUSED, S_OK, 0));
    EXPECT_EQ(graph->Events().size(), 1u);
    ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.achName), u"My Sink");
    info.pGraph->Release();

    ASSERT_EQ(sink->SetSyncSource(clock.Get()), S_OK);
    ComPtr<IReferenceClock> got;
    ASSERT_EQ(sink->GetSyncSource(got.Put()), S_OK);
    EXPECT_EQ(got.Get(), static_cast<IReferenceClock*>(clock.Get()));
    EXPECT_EQ(clock->RefCount(), 3u);
    sink->SetSyncSource(nullptr);
    got = nullptr;
    EXPECT_EQ(clock->RefCount(), 1u);

    ASSERT_EQ(sink->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_FALSE(sink->NotifyEvent(EC_PAUSED, S_OK, 0));
    EXPECT_EQ(graph->Events().size(), 1u);
}

} // namespace
