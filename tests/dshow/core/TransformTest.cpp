// The transform bases between a live source and a sink: types follow the input, the
// in-place transform passes the very same buffers, the copying one fills its own.
#include "dshow/core/Errors.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/core/support/TestTransforms.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

MediaType Yuy2() { return TestVideoType(MEDIASUBTYPE_YUY2); }
MediaType Rgb24() { return TestVideoType(MEDIASUBTYPE_RGB24); }

TEST(InPlaceTransform, OutputOffersTheInputTypeOnceConnected)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Rgb24(), Yuy2()}, 1ms);
    auto transform = MakeComObject<TestInPlace>(MEDIASUBTYPE_YUY2);
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{Rgb24(), Yuy2()});

    // The input has no type yet, so the output has nothing to offer and the connection fails
    // before the sink's own types matter.
    EXPECT_EQ(transform->Output().Connect(&sink->Input(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    // A type the transform refuses is answered with S_FALSE, which is a success code, so the test
    // compares the exact value and not SUCCEEDED or FAILED.
    EXPECT_EQ(transform->Input().QueryAccept(&Rgb24().Get()), S_FALSE);
    // The source lists RGB24 first, so this connection succeeds only by moving on to its second
    // type, YUY2.
    ASSERT_EQ(source->Out().Connect(&transform->Input(), nullptr), S_OK);
    EXPECT_TRUE(transform->Input().ConnectionType() == Yuy2());

    // The sink lists RGB24 too, so the refusal must come from the transform's output, which
    // accepts nothing but its input's type.
    EXPECT_EQ(transform->Output().Connect(&sink->Input(), &Rgb24().Get()), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(transform->Output().Connect(&sink->Input(), nullptr), S_OK);
    EXPECT_TRUE(sink->Input().ConnectionType() == Yuy2());
    EXPECT_EQ(transform->Output().Pool(), nullptr); // it passes the source's buffers on

    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*transform, u"Transform");
    rig.Add(*sink, u"Sink");
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(10));
    rig.Stop();
    // The counts are compared only after the stop, as a running stream could have a sample past
    // the transform but not yet counted by the sink.
    EXPECT_EQ(transform->Passed(), sink->Count());
}

TEST(CopyTransform, DeliversCopiesFromItsOwnPoolWithTheTimes)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 1ms);
    auto transform = MakeComObject<TestCopy>();
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    ASSERT_EQ(transform->Output().Connect(&sink->Input(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    ASSERT_EQ(source->Out().Connect(&transform->Input(), nullptr), S_OK);
    ASSERT_EQ(transform->Output().Connect(&sink->Input(), nullptr), S_OK);
    // The next lines dereference the pool, so a missing one has to end the test here.
    ASSERT_NE(transform->Output().Pool(), nullptr);
    ALLOCATOR_PROPERTIES props{};
    transform->Output().Pool()->GetProperties(&props);
    EXPECT_EQ(props.cbBuffer, static_cast<LONG>(Yuy2()->lSampleSize));

    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*transform, u"Transform");
    rig.Add(*sink, u"Sink");
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(10));
    rig.Stop();
    const auto arrivals = sink->Arrivals();
    // Starts at 1 because each arrival is compared with the one before. Frame numbers must rise
    // but may have gaps: 3 then 5 passes, 3 then 3 fails.
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GT(arrivals[i].frame, arrivals[i - 1].frame);
        EXPECT_TRUE(arrivals[i].timed);
        EXPECT_EQ(arrivals[i].length, static_cast<LONG>(Yuy2()->lSampleSize));
    }
}

TEST(CopyTransform, EndOfStreamReachesTheRendererThroughBothTransforms)
{
    auto copy = MakeComObject<TestCopy>();
    auto inPlace = MakeComObject<TestInPlace>(MEDIASUBTYPE_YUY2);
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 1ms);
    // Connected from the source downwards, since a transform's output has a type to offer only
    // once its input is connected.
    ASSERT_EQ(source->Out().Connect(&copy->Input(), nullptr), S_OK);
    ASSERT_EQ(copy->Output().Connect(&inPlace->Input(), nullptr), S_OK);
    ASSERT_EQ(inPlace->Output().Connect(&sink->Input(), nullptr), S_OK);
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*copy, u"Copy");
    rig.Add(*inPlace, u"InPlace");
    rig.Add(*sink, u"Sink");
    ASSERT_EQ(rig.Pause(), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    // The test itself ends the stream at the first transform's input, so the call has to travel
    // through both transforms to reach the sink.
    EXPECT_EQ(copy->Input().EndOfStream(), S_OK);
    const auto complete = rig.graph->WaitForEvent(EC_COMPLETE);
    ASSERT_TRUE(complete);
    // The cast to IBaseFilter comes first because a pointer to another base of the same object may
    // have a different value.
    EXPECT_EQ(complete->param2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sink.Get())));
}

} // namespace
