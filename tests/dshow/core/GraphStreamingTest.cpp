// The graph with filters built on the streaming base classes: a live source, an in-place
// transform and a sink, connected by the capture graph builder and run by the graph.
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/support/GraphAborts.h"
#include "dshow/core/support/SilentRefuser.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/core/support/TestTransforms.h"
#include "support/MessageWindow.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using namespace dshow;
using namespace dshow::test;

namespace {

// The filters are created as members, before SetUp runs, so the fixture holds one reference on
// each of them apart from whatever the graph takes. They are declared ahead of the graph pointers
// and therefore released after them.
struct StreamingGraph : testing::Test {
    void SetUp() override
    {
        RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.PutVoid()),
                  S_OK);
        // RenderStream works on the builder's graph, so the graph is set and all three filters are
        // added before it is called.
        ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
        ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(transform.Get(), u"Transform"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.Get(), u"Sink"), S_OK);
        // One call makes both links, source to transform and transform to sink: the transform is
        // passed as the intermediate filter and the sink as the renderer.
        ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source->Identity(), transform.Get(),
                                        sink.Get()),
                  S_OK);
        // These are further interfaces of the same graph object, so each pointer keeps the graph
        // alive by itself.
        control = graph.As<IMediaControl>();
        events = graph.As<IMediaEventEx>();
    }

    ComPtr<TestSource> source =
        MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)}, 2ms);
    ComPtr<TestInPlace> transform = MakeComObject<TestInPlace>(MEDIASUBTYPE_YUY2);
    ComPtr<TestSink> sink = MakeComObject<TestSink>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)});
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
};

TEST_F(StreamingGraph, StopReturnsOnlyWhenNoSampleIsOnItsWayAnyMore)
{
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(5));
    // A sample passes the transform before it reaches the sink, so the transform may already be
    // ahead of the five counted there; hence at least, not exactly.
    EXPECT_GE(transform->Passed(), 5u);
    sink->SleepInReceive(30ms);
    // Stop has to be called while a sample is being received. Without this wait it could fall
    // between two samples, and the test would pass without showing that Stop waits for a delivery
    // under way.
    ASSERT_TRUE(sink->WaitUntilInsideReceive());
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_FALSE(sink->InsideReceive());
    // The count is read after Stop has returned, so a sample that arrives later shows up as a
    // change during the next 50 ms.
    const std::size_t atStop = sink->Count();
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return sink->Count() == atStop; }, 50ms));

    // The renderer stops first; the source finding it stopped is no error worth an event.
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "event " << code;
}

TEST_F(StreamingGraph, AStreamingErrorReachesTheApplicationThroughTheNotifyWindow)
{
    testsupport::MessageWindow window;
    ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_USER + 1, 5), S_OK);
    // Set before Run, so the stream cannot get past the chosen frame before the failure is in
    // place.
    source->Out().FailAtFrame(3, VFW_E_RUNTIME_ERROR);
    ASSERT_EQ(control->Run(), S_OK);
    // An assertion rather than an expectation, since front() below needs at least one message.
    ASSERT_TRUE(window.PumpUntil(1));
    EXPECT_EQ(window.received.front().message, UINT(WM_USER + 1));
    EXPECT_EQ(window.received.front().lParam, 5);

    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(p1, VFW_E_RUNTIME_ERROR);
    events->FreeEventParams(code, p1, p2);
    EXPECT_EQ(control->Stop(), S_OK);
}

TEST_F(StreamingGraph, ReleasingTheGraphLeavesEachFilterWithOneReference)
{
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(3));
    // The graph is let go while still running, with no call to Stop. All four pointers must go, as
    // the builder was given the graph too. The graph's end then has to stop the filters and drop
    // its references, which leaves the fixture's single one on each filter.
    control = nullptr;
    events = nullptr;
    builder = nullptr;
    graph = nullptr;
    EXPECT_EQ(source->RefCount(), 1u);
    EXPECT_EQ(transform->RefCount(), 1u);
    EXPECT_EQ(sink->RefCount(), 1u);
    EXPECT_EQ(sink->State(), State_Stopped);
}

// A copying transform between the source and the sink, whose failures the tests choose.
struct FailingTransformGraph : testing::Test {
    void SetUp() override
    {
        RegisterClasses();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(transform.Get(), u"Transform"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.Get(), u"Sink"), S_OK);
        // ConnectDirect inserts no other filters, so the chain is exactly source, transform, sink.
        // The null media type leaves the pins to agree on one.
        ASSERT_EQ(graph->ConnectDirect(&source->Out(), &transform->Input(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(&transform->Output(), &sink->Input(), nullptr), S_OK);
        control = graph.As<IMediaControl>();
        events = graph.As<IMediaEventEx>();
        // The frame counters are asked of the source's output pin, not of the filter.
        ASSERT_EQ(source->Out().QueryInterface(IID_IAMDroppedFrames, counters.PutVoid()), S_OK);
    }
    ComPtr<TestSource> source =
        MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)}, 2ms);
    ComPtr<TestCopy> transform = MakeComObject<TestCopy>();
    ComPtr<TestSink> sink = MakeComObject<TestSink>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)});
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IAMDroppedFrames> counters;
};

TEST_F(FailingTransformGraph, AFilterThatCannotStartFailsRunWithItsErrorAndNothingStreams)
{
    transform->FailToStart(VFW_E_NO_AUDIO_HARDWARE);
    EXPECT_EQ(control->Run(), VFW_E_NO_AUDIO_HARDWARE);
    // The source and the sink are checked as well as the failing transform: a filter that had
    // already started must be brought back to stopped when another one fails.
    for (BaseFilter* filter : std::initializer_list<BaseFilter*>{source.Get(), transform.Get(), sink.Get()})
        EXPECT_EQ(filter->State(), State_Stopped);
    // Starts with the wrong value, so a GetState that succeeds without writing its result is
    // noticed.
    OAFilterState state = State_Running;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(testsupport::HoldsThroughout(
        [&] { return source->Out().FramesProduced() == 0 && sink->Count() == 0; }, 50ms));

    // S_OK takes the failure away. The same graph must now run, which shows that the failed start
    // left nothing behind that blocks the next one.
    transform->FailToStart(S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(sink->WaitForCount(5));
    EXPECT_EQ(control->Stop(), S_OK);
}

// Whatever code a filter fails with, even the one a stopping filter refuses samples with,
// it is reported once as the filter's error, and the source counts what it could not
// deliver as dropped.
TEST_F(FailingTransformGraph, AFilterThatFailsOnItsSamplesReportsItOnceAndTheSourceCountsTheDrop)
{
    // Both codes are tried on the same graph, so the second round also shows that a run can follow
    // a failed one.
    for (const HRESULT failure : {VFW_E_WRONG_STATE, E_OUTOFMEMORY}) {
        SCOPED_TRACE(failure);
        transform->FailSamples(failure);
        ASSERT_EQ(control->Run(), S_OK);
        // The failure is reported on the source's own thread, inside its delivery: from
        // then on the source makes no frame.
        EXPECT_EQ(WaitForErrorAbort(events.Get()), failure);
        const std::uint32_t produced = source->Out().FramesProduced();
        EXPECT_TRUE(testsupport::HoldsThroughout([&] { return source->Out().FramesProduced() == produced; }, 50ms))
            << "the source stopped asking";
        EXPECT_EQ(control->Stop(), S_OK);
        // Looked at after Stop, when streaming is over, so a second report of the same failure
        // would already be in the queue.
        EXPECT_TRUE(TakeErrorAborts(events.Get()).empty()) << "reported once";
        LONG delivered = -1, dropped = -1;
        EXPECT_EQ(counters->GetNumNotDropped(&delivered), S_OK);
        EXPECT_EQ(counters->GetNumDropped(&dropped), S_OK);
        EXPECT_EQ(delivered, 0);
        // The exact number is open because frames skipped for being late count as dropped too,
        // next to the one the transform refused.
        EXPECT_GE(dropped, 1);
        EXPECT_EQ(sink->Count(), 0u);
    }
}

// A receiver that refuses a frame and tells nobody: the source, whose streaming ends there,
// tells the application, once, and counts the frame as dropped.
TEST(StreamingFailure, ARefusalNobodyReportedReachesTheApplicationOnce)
{
    RegisterClasses();
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
              S_OK);
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)}, 2ms);
    // The refuser takes three frames and turns down the fourth with this code.
    auto refuser = MakeComObject<SilentRefuser>(VFW_E_RUNTIME_ERROR, 3);
    ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(refuser.Get(), u"Refuser"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(&source->Out(), &refuser->Input(), nullptr), S_OK);
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ComPtr<IMediaEventEx> events = graph.As<IMediaEventEx>();

    // Comparing with a list of one element checks the code and the number of reports together: no
    // report or a second one fails as well.
    EXPECT_EQ(AbortsOfARun(control.Get(), events.Get()), std::vector<LONG>{VFW_E_RUNTIME_ERROR});

    EXPECT_EQ(refuser->Offered(), 4u); // streaming ended at the refusal
    LONG delivered = -1, dropped = -1;
    EXPECT_EQ(source->Out().GetNumNotDropped(&delivered), S_OK);
    EXPECT_EQ(source->Out().GetNumDropped(&dropped), S_OK);
    // Of the four frames offered, three were taken; the fourth is counted among the dropped ones.
    EXPECT_EQ(delivered, 3);
    // Lateness depends on the machine's load, so the expected value is worked out from the
    // source's own count: with 2 late frames, 2 + 1 = 3 dropped.
    EXPECT_EQ(dropped, static_cast<LONG>(source->Out().FramesLate()) + 1);
}

} // namespace
