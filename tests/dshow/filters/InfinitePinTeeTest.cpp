// The Infinite Pin Tee: one free output at all times, every output in the input's type,
// every sample to every output.
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/filters/InfinitePinTee.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

MediaType Yuy2() { return TestVideoType(MEDIASUBTYPE_YUY2); }
MediaType Rgb24() { return TestVideoType(MEDIASUBTYPE_RGB24); }

// Gives the names in the order PinsOf yields the pins, so the comparisons below check the order
// and the numbering of the pins as well as which ones exist.
std::vector<std::u16string> PinNames(IBaseFilter* filter)
{
    std::vector<std::u16string> names;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo hands out the owning filter with a reference added; kept, it would leave
        // one more on the filter for every pin listed.
        info.pFilter->Release();
        names.emplace_back(info.achName);
    }
    return names;
}

TEST(InfinitePinTee, EachConnectedOutputAddsTheNextFreeOne)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2(), Rgb24()}, 1ms);
    auto tee = MakeComObject<InfinitePinTee>();
    auto first = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2(), Rgb24()});
    auto second = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    auto third = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    // Declared after the filters, so it is destroyed before the pointers that hold them.
    TestRig rig; // breaks the connections at the end
    rig.Add(*source, u"Source");
    rig.Add(*tee, u"Tee");
    rig.Add(*first, u"First");
    rig.Add(*second, u"Second");
    rig.Add(*third, u"Third");
    EXPECT_EQ(PinNames(tee.Get()), (std::vector<std::u16string>{u"Input", u"Output1"}));

    // Without an input type there is nothing to offer.
    EXPECT_EQ(tee->Outputs()[0]->Connect(&first->Input(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    // The source lists YUY2 first, and that is the type the connection settles on.
    ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
    ASSERT_TRUE(tee->Input().ConnectionType() == Yuy2());

    // The sink would take RGB24 itself, so this refusal comes from the tee, which is bound to its
    // YUY2 input.
    EXPECT_EQ(tee->Outputs()[0]->Connect(&first->Input(), &Rgb24().Get()), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(tee->Outputs()[0]->Connect(&first->Input(), nullptr), S_OK);
    EXPECT_TRUE(first->Input().ConnectionType() == Yuy2());
    // Outputs()[1] exists only because Outputs()[0] was connected just above. Two connected
    // outputs and one free make three; the names count from 1, the indexes from 0.
    ASSERT_EQ(tee->Outputs()[1]->Connect(&second->Input(), nullptr), S_OK);
    EXPECT_EQ(PinNames(tee.Get()), (std::vector<std::u16string>{u"Input", u"Output1", u"Output2", u"Output3"}));
    EXPECT_FALSE(tee->Outputs()[2]->IsConnected());

    // The free output offers the input's type alone.
    const std::vector<MediaType> offered = TypesOf(tee->Outputs()[2]);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0] == Yuy2());

    // A disconnected output is free again, so connecting the last one adds no other.
    ASSERT_EQ(tee->Outputs()[0]->Disconnect(), S_OK);
    // Disconnect frees only the pin it is called on, so both ends need the call; otherwise the
    // sink's input could not be connected again below.
    ASSERT_EQ(first->Input().Disconnect(), S_OK);
    ASSERT_EQ(tee->Outputs()[2]->Connect(&third->Input(), nullptr), S_OK);
    EXPECT_EQ(tee->Outputs().size(), 3u);
    // Output1 was the one free output, with Output2 and Output3 connected. Taking it leaves none
    // free, which is what brings Output4.
    ASSERT_EQ(tee->Outputs()[0]->Connect(&first->Input(), nullptr), S_OK);
    EXPECT_EQ(PinNames(tee.Get()),
              (std::vector<std::u16string>{u"Input", u"Output1", u"Output2", u"Output3", u"Output4"}));

    // A new input type must suit every connected receiver.
    EXPECT_EQ(tee->Input().QueryAccept(&Rgb24().Get()), S_FALSE);
    EXPECT_EQ(tee->Input().QueryAccept(&Yuy2().Get()), S_OK);
}

TEST(InfinitePinTee, EveryOutputGetsEverySample)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 1ms);
    auto tee = MakeComObject<InfinitePinTee>();
    auto first = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    auto second = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Outputs()[0]->Connect(&first->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Outputs()[1]->Connect(&second->Input(), nullptr), S_OK);
    {
        // The rig has its own scope so that the connections are gone before the reference counts
        // are checked after it.
        TestRig rig;
        rig.Add(*source, u"Source");
        rig.Add(*tee, u"Tee");
        rig.Add(*first, u"First");
        rig.Add(*second, u"Second");
        ASSERT_EQ(rig.Pause(), S_OK);
        ASSERT_EQ(rig.Run(), S_OK);
        // Waiting on one sink is enough: the second may lag here, and the counts are compared only
        // after the stop.
        ASSERT_TRUE(first->WaitForCount(30));
        // The source first, so that every sample it delivered has arrived everywhere.
        ASSERT_EQ(source->Stop(), S_OK);
        ASSERT_EQ(rig.Stop(), S_OK);

        LONG delivered = 0;
        source->Out().GetNumNotDropped(&delivered);
        // The source's own count is the reference for the first sink; the second is then held to
        // the same frames in the same order.
        EXPECT_EQ(first->Count(), static_cast<std::size_t>(delivered));
        std::vector<std::uint32_t> firstFrames, secondFrames;
        for (const Arrival& a : first->Arrivals())
            firstFrames.push_back(a.frame);
        for (const Arrival& a : second->Arrivals())
            secondFrames.push_back(a.frame);
        EXPECT_EQ(firstFrames, secondFrames);
    }
    // The one reference left is the test's own pointer; a higher count would mean that something
    // still holds on to the filter after streaming and disconnection.
    EXPECT_EQ(tee->RefCount(), 1u);
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(second->RefCount(), 1u);
}

} // namespace
