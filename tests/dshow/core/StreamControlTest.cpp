// Stream control: the rules sample by sample, and a live source held back and let go
// while it runs.
#include "dshow/core/Errors.h"
#include "dshow/core/StreamControl.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"

#include <gtest/gtest.h>

#include "support/Patience.h"

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// Samples are 10 units long: sample i covers [10 i, 10 i + 10).
std::vector<int> PassedOfTwenty(StreamControl& control, std::vector<StreamControl::Verdict>* verdicts = nullptr)
{
    std::vector<int> passed;
    for (int i = 0; i < 20; ++i) {
        REFERENCE_TIME start = 10 * i, end = start + 10;
        const auto verdict = control.Admit(&start, &end);
        if (verdict.pass)
            passed.push_back(i);
        if (verdicts)
            verdicts->push_back(verdict);
    }
    return passed;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

struct ControlCase {
    const char* name;
    std::optional<REFERENCE_TIME> start; // StartAt, if given (MAX_TIME cancels)
    std::optional<REFERENCE_TIME> stop;  // StopAt, if given
    bool sendExtra;
    std::vector<int> passed;
};

TEST(StreamControlRules, WhichSamplesPass)
{
    const ControlCase cases[] = {
        {"no control: everything", {}, {}, false, Range(0, 19)},
        {"start on a boundary", 50, {}, false, Range(5, 19)},
        {"start straddled", 55, {}, false, Range(5, 19)},
        {"stop straddled", {}, 55, false, Range(0, 5)},
        {"stop on a boundary", {}, 50, false, Range(0, 5)},
        {"stop with one extra", {}, 55, true, Range(0, 6)},
        {"start and stop", 30, 75, false, Range(3, 7)},
        {"start == stop: one sample", 55, 55, false, {5}},
        {"start cancelled, stop pending", MAX_TIME, 55, false, Range(0, 5)},
        {"stop cancelled", {}, MAX_TIME, false, Range(0, 19)},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreamControl control;
        if (c.start)
            control.StartAt(&*c.start, 0);
        if (c.stop)
            control.StopAt(&*c.stop, c.sendExtra, 0);
        EXPECT_EQ(PassedOfTwenty(control), c.passed);
    }
}

TEST(StreamControlRules, NowActsAtOnceAndExtraMeansExactlyOne)
{
    StreamControl control;
    control.StopAt(nullptr, TRUE, 0);
    EXPECT_EQ(PassedOfTwenty(control), std::vector<int>{0});
    control.StartAt(nullptr, 0);
    EXPECT_EQ(PassedOfTwenty(control).size(), 20u);
    control.StopAt(nullptr, FALSE, 0);
    EXPECT_TRUE(PassedOfTwenty(control).empty());
    // A cancelled start with no stop to come leaves the stream held back.
    const REFERENCE_TIME never = MAX_TIME;
    control.StartAt(&never, 0);
    EXPECT_TRUE(PassedOfTwenty(control).empty());
    // A stream already held back has had its last sample: no extra one.
    control.StopAt(nullptr, TRUE, 0);
    EXPECT_TRUE(PassedOfTwenty(control).empty());
    // Untimed samples follow the present state; stopping twice sends one extra sample.
    control.StartAt(nullptr, 0);
    control.StopAt(nullptr, TRUE, 0);
    control.StopAt(nullptr, TRUE, 0);
    EXPECT_TRUE(control.Admit(nullptr, nullptr).pass);
    EXPECT_FALSE(control.Admit(nullptr, nullptr).pass);
}

TEST(StreamControlRules, TheFirstSampleAfterAHoldResumes)
{
    StreamControl control;
    control.StopAt(nullptr, TRUE, 0);
    std::vector<StreamControl::Verdict> verdicts;
    PassedOfTwenty(control, &verdicts); // the extra sample still continues the stream
    control.StartAt(nullptr, 0);
    PassedOfTwenty(control, &verdicts);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(verdicts[i].resumed, i == 20) << i;

    // Started again right after the extra sample: nothing was discarded, still a resumption.
    control.StopAt(nullptr, TRUE, 0);
    control.StartAt(nullptr, 0);
    REFERENCE_TIME start = 1000, end = 1010;
    EXPECT_FALSE(control.Admit(&start, &end).resumed);
    control.StopAt(nullptr, TRUE, 0);
    start += 10, end += 10;
    const StreamControl::Verdict extra = control.Admit(&start, &end);
    EXPECT_TRUE(extra.pass);
    EXPECT_FALSE(extra.resumed);
    control.StartAt(nullptr, 0);
    start += 10, end += 10;
    EXPECT_TRUE(control.Admit(&start, &end).resumed);
}

TEST(StreamControlRules, CookiesBecomeEventsAtTheRightSample)
{
    StreamControl control;
    const REFERENCE_TIME start = 30, stop = 75;
    control.StartAt(&start, 11);
    control.StopAt(&stop, TRUE, 22);

    AM_STREAM_INFO info{};
    ASSERT_EQ(control.GetInfo(&info), S_OK);
    EXPECT_EQ(info.tStart, 30);
    EXPECT_EQ(info.tStop, 75);
    EXPECT_EQ(info.dwStartCookie, 11u);
    EXPECT_EQ(info.dwStopCookie, 22u);
    EXPECT_EQ(info.dwFlags, AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED |
                                AM_STREAM_INFO_DISCARDING | AM_STREAM_INFO_STOP_SEND_EXTRA);

    std::vector<StreamControl::Verdict> verdicts;
    EXPECT_EQ(PassedOfTwenty(control, &verdicts), Range(3, 8));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(verdicts[i].started, i == 3);
        EXPECT_EQ(verdicts[i].stopped, i == 8); // the extra sample is the last one
        EXPECT_EQ(verdicts[i].startCookie, i == 3 ? 11u : 0u);
        EXPECT_EQ(verdicts[i].stopCookie, i == 8 ? 22u : 0u);
    }
    ASSERT_EQ(control.GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, AM_STREAM_INFO_DISCARDING);
}

struct ControlledSource : testing::Test {
    ControlledSource()
    {
        rig.Add(*source, u"Source");
        rig.Add(*sink, u"Sink");
        EXPECT_EQ(source->Out().Connect(&sink->Input(), nullptr), S_OK);
        EXPECT_EQ(source->Out().QueryInterface(IID_IAMStreamControl, control.PutVoid()), S_OK);
    }
    // A test that failed while the sink held a Receive must not leave Stop waiting for it.
    ~ControlledSource() override { sink->Open(); }

    // The count once every frame the source had made by now has been offered downstream:
    // the source's one thread offers each frame before it makes the next, so two more
    // frames made means all of these went through stream control.
    std::size_t CountOnceTheSourceMovedOn()
    {
        const std::uint32_t made = source->Out().FramesProduced();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return source->Out().FramesProduced() >= made + 2; }));
        return sink->Count();
    }

    ComPtr<TestSource> source = MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)}, 1ms);
    ComPtr<TestSink> sink = MakeComObject<TestSink>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_YUY2)});
    ComPtr<IAMStreamControl> control;
    TestRig rig;
};

class StopNow : public ControlledSource, public testing::WithParamInterface<bool /* sendExtra */> {};

TEST_P(StopNow, DeliversExactlyTheExtraSampleThenNoneUntilStarted)
{
    const bool sendExtra = GetParam();
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(5));

    // Stop while the sink is inside Receive: the sample in there is the only one on its
    // way, so what arrives after it is exactly what stream control lets through.
    sink->Shut();
    ASSERT_TRUE(sink->WaitUntilHeld());
    ASSERT_EQ(control->StopAt(nullptr, sendExtra ? TRUE : FALSE, 0), S_OK);
    const std::size_t atStop = sink->Count() + 1;
    sink->Open();
    ASSERT_TRUE(sink->WaitForCount(atStop));
    const std::size_t held = CountOnceTheSourceMovedOn();
    EXPECT_EQ(held, atStop + (sendExtra ? 1u : 0u));
    AM_STREAM_INFO info{};
    control->GetInfo(&info);
    EXPECT_TRUE(info.dwFlags & AM_STREAM_INFO_DISCARDING);

    ASSERT_EQ(control->StartAt(nullptr, 0), S_OK);
    ASSERT_TRUE(sink->WaitForCount(held + 5));
    rig.Stop();
    EXPECT_TRUE(rig.graph->Events().empty()); // "now" sends no events
    // The stream after the held-back stretch is marked as not following what came before.
    EXPECT_TRUE(sink->Arrivals()[held].discontinuity);
}

INSTANTIATE_TEST_SUITE_P(Extra, StopNow, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithExtra" : "WithoutExtra"; });

TEST_F(ControlledSource, HeldBackBeforeRunningThenTimedStopSendsItsEvent)
{
    ASSERT_EQ(control->StopAt(nullptr, FALSE, 0), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return source->Out().FramesProduced() >= 3; }));
    EXPECT_EQ(CountOnceTheSourceMovedOn(), 0u);

    ASSERT_EQ(control->StartAt(nullptr, 0), S_OK);
    ASSERT_TRUE(sink->WaitForCount(3));
    REFERENCE_TIME now = 0;
    ASSERT_TRUE(source->StreamTime(&now));
    const REFERENCE_TIME stopAt = now + 20 * UNITS / 1000;
    ASSERT_EQ(control->StopAt(&stopAt, FALSE, 42), S_OK);

    const auto stopped = rig.graph->WaitForEvent(EC_STREAM_CONTROL_STOPPED);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->param1, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(&source->Out())));
    EXPECT_EQ(stopped->param2, 42);
    const std::size_t held = CountOnceTheSourceMovedOn();
    rig.Stop();
    const auto arrivals = sink->Arrivals();
    ASSERT_EQ(arrivals.size(), held);
    for (const Arrival& a : arrivals)
        EXPECT_LE(a.start, stopAt); // nothing from after the stop, as no extra was asked for
}

} // namespace
