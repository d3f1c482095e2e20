// The Null Renderer takes every type and lets each sample go at once.
#include "dshow/core/Errors.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/filters/NullRenderer.h"
#include "dshow/filters/support/PushSource.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

// Checks a sink that accepts whatever type it is offered and keeps no sample. One test only
// queries types; the other two connect a source straight to the renderer, add both to a TestRig
// and drive the states through it. The made-up GUIDs give a type that matches no known format, so
// accepting it cannot rest on a list of subtypes.
MediaType UnknownType()
{
    MediaType type;
    type->majortype = MakeGuid("0BADF00D-0000-4000-8000-000000000001");
    type->subtype = MakeGuid("0BADF00D-0000-4000-8000-000000000002");
    return type;
}

TEST(NullRenderer, TakesEveryType)
{
    auto renderer = MakeComObject<NullRenderer>();
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    for (const MediaType& type : {TestVideoType(MEDIASUBTYPE_YUY2), TestVideoType(MEDIASUBTYPE_MJPG),
                                  MakeAudioType(pcm), UnknownType()})
        EXPECT_EQ(renderer->Input().QueryAccept(&type.Get()), S_OK) << SubtypeName(type->subtype);
}

TEST(NullRenderer, RunsALiveSourceWithoutHoldingBuffers)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{TestVideoType(MEDIASUBTYPE_RGB24)}, 1ms);
    auto renderer = MakeComObject<NullRenderer>();
    ASSERT_EQ(source->Out().Connect(&renderer->Input(), nullptr), S_OK);
    {
        // The rig lives in its own scope so that it has let go of both filters before the
        // reference counts are read; the one reference left is then the test's own pointer.
        TestRig rig;
        rig.Add(*source, u"Source");
        rig.Add(*renderer, u"Null");
        ASSERT_EQ(rig.Pause(), S_OK);
        EXPECT_EQ(renderer->State(), State_Paused);
        ASSERT_EQ(rig.Run(), S_OK);
        EXPECT_EQ(renderer->State(), State_Running);
        // Captured by reference, so the value from the last poll is still there for the check
        // after Stop.
        LONG delivered = 0;
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            source->Out().GetNumNotDropped(&delivered);
            return delivered >= 50;
        }));
        ASSERT_EQ(rig.Stop(), S_OK);
        EXPECT_GE(delivered, 50);
        EXPECT_EQ(source->Out().Pool()->SamplesOutstanding(), 0u);
    }
    EXPECT_EQ(renderer->RefCount(), 1u);
    EXPECT_EQ(source->RefCount(), 1u);
}

TEST(NullRenderer, EndOfStreamCompletesWhileRunning)
{
    auto source = MakeComObject<PushSource>(std::vector<MediaType>{UnknownType()}, 64);
    auto renderer = MakeComObject<NullRenderer>();
    ASSERT_EQ(source->Out().Connect(&renderer->Input(), nullptr), S_OK);
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*renderer, u"Null");
    ASSERT_EQ(rig.Run(), S_OK);
    EXPECT_EQ(source->Push(std::vector<BYTE>(64, 7)), S_OK);
    EXPECT_EQ(source->PushEndOfStream(), S_OK);
    const auto complete = rig.graph->WaitForEvent(EC_COMPLETE);
    ASSERT_TRUE(complete);
    // The event carries the renderer as an IBaseFilter pointer. The cast picks that same base,
    // since a pointer to another base of the object may hold a different address.
    EXPECT_EQ(complete->param2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(renderer.Get())));
}

} // namespace
