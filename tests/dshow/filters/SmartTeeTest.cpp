// The Smart Tee: capture gets every sample, preview only what its receiver has time for,
// and a preview that does not keep up never holds capture back.
#include "dshow/core/Errors.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/core/support/TestTransforms.h"
#include "dshow/core/MemAllocator.h"
#include "dshow/filters/PreviewHandOff.h"
#include "dshow/filters/SmartTee.h"
#include "dshow/filters/support/RecordingSink.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

MediaType Yuy2() { return TestVideoType(MEDIASUBTYPE_YUY2); }

class SmartTeeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
        ASSERT_EQ(tee->Capture().Connect(&capture->Input(), nullptr), S_OK);
        ASSERT_EQ(tee->Preview().Connect(&preview->Input(), nullptr), S_OK);
        rig.Add(*source, u"Source");
        rig.Add(*tee, u"Tee");
        rig.Add(*capture, u"Capture");
        rig.Add(*preview, u"Preview");
    }

    LONG Delivered() const
    {
        LONG delivered = 0;
        source->Out().GetNumNotDropped(&delivered);
        return delivered;
    }

    ComPtr<TestSource> source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 1ms);
    ComPtr<SmartTee> tee = MakeComObject<SmartTee>();
    ComPtr<TestSink> capture = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    ComPtr<RecordingSink> preview = MakeComObject<RecordingSink>();
    TestRig rig;
};

TEST(SmartTeePins, CaptureAndPreviewOutputsWithTheirCategoriesAndStreamControl)
{
    auto tee = MakeComObject<SmartTee>();
    ComPtr<IPin> pin;
    ASSERT_EQ(tee->FindPin(u"Input", pin.Put()), S_OK);
    EXPECT_EQ(DirectionOf(pin.Get()), PINDIR_INPUT);
    for (auto [name, category] :
         {std::pair{u"Capture", PIN_CATEGORY_CAPTURE}, std::pair{u"Preview", PIN_CATEGORY_PREVIEW}}) {
        ASSERT_EQ(tee->FindPin(name, pin.Put()), S_OK);
        EXPECT_EQ(DirectionOf(pin.Get()), PINDIR_OUTPUT);
        EXPECT_EQ(CategoryOf(pin.Get()), category);
        ComPtr<IAMStreamControl> control;
        EXPECT_EQ(pin->QueryInterface(IID_IAMStreamControl, control.PutVoid()), S_OK);
    }
    EXPECT_EQ(tee->Pin(1), &tee->Capture());
    EXPECT_EQ(tee->Pin(2), &tee->Preview());
    pin = nullptr;
    EXPECT_EQ(tee->RefCount(), 1u);
}

TEST(SmartTeePins, TakesVideoOnlyAndOffersTheInputTypeOnBothOutputs)
{
    auto tee = MakeComObject<SmartTee>();
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(tee->Input().QueryAccept(&MakeAudioType(pcm).Get()), S_FALSE);
    EXPECT_EQ(tee->Input().QueryAccept(&Yuy2().Get()), S_OK);
    EXPECT_TRUE(TypesOf(&tee->Capture()).empty());

    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 1ms);
    ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
    for (OutputPin* out : {&tee->Capture(), &tee->Preview()}) {
        const std::vector<MediaType> offered = TypesOf(out);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_TRUE(offered[0] == Yuy2());
        EXPECT_EQ(out->QueryAccept(&TestVideoType(MEDIASUBTYPE_RGB24).Get()), S_FALSE);
    }
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*tee, u"Tee");
}

TEST_F(SmartTeeTest, CaptureGetsEverySampleWhileASlowPreviewGetsSome)
{
    ASSERT_EQ(rig.Pause(), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(capture->WaitForCount(20));
    // From here on every preview sample takes much longer than the source's frame period.
    preview->Shut();
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(preview->WaitUntilHeld());
        const std::size_t target = capture->Count() + 20;
        ASSERT_TRUE(capture->WaitForCount(target));
        const std::size_t previewed = preview->Count();
        preview->Open();
        ASSERT_TRUE(preview->WaitForCount(previewed + 1));
        preview->Shut();
    }
    // The source first, so that every sample it delivered has arrived.
    ASSERT_EQ(source->Stop(), S_OK);
    ASSERT_EQ(rig.Stop(), S_OK);

    EXPECT_EQ(capture->Count(), static_cast<std::size_t>(Delivered()));
    const std::size_t previewCount = preview->Count();
    EXPECT_GE(previewCount, 6u);
    EXPECT_LT(previewCount * 2, capture->Count());

    std::set<std::uint32_t> captured;
    for (const Arrival& a : capture->Arrivals()) {
        EXPECT_TRUE(a.timed);
        captured.insert(a.frame);
    }
    for (const Received& r : preview->Samples()) {
        EXPECT_FALSE(r.timed) << "frame " << r.frame;
        EXPECT_TRUE(captured.count(r.frame)) << "frame " << r.frame;
    }
}

TEST_F(SmartTeeTest, APreviewThatNeverReturnsDoesNotHoldCaptureBack)
{
    preview->Shut();
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(preview->WaitUntilHeld());
    const std::size_t before = capture->Count();
    EXPECT_TRUE(capture->WaitForCount(before + 100));
    EXPECT_EQ(preview->Count(), 0u);
    ASSERT_EQ(rig.Stop(), S_OK);
}

TEST_F(SmartTeeTest, StreamControlStopsCaptureAlone)
{
    ComPtr<IAMStreamControl> control;
    ASSERT_EQ(tee->Capture().QueryInterface(IID_IAMStreamControl, control.PutVoid()), S_OK);
    ASSERT_EQ(control->StopAt(nullptr, FALSE, 0), S_OK);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(preview->WaitForCount(5));
    EXPECT_EQ(capture->Count(), 0u);
    ASSERT_EQ(control->StartAt(nullptr, 0), S_OK);
    ASSERT_TRUE(capture->WaitForCount(5));
    ASSERT_EQ(rig.Stop(), S_OK);
}

TEST_F(SmartTeeTest, StateWalkLeavesNoSampleHeldAndReferencesBackToOne)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(rig.Pause(), S_OK);
        EXPECT_EQ(tee->State(), State_Paused);
        ASSERT_EQ(rig.Run(), S_OK);
        EXPECT_EQ(tee->State(), State_Running);
        ASSERT_TRUE(preview->WaitForCount(preview->Count() + 3));
        ASSERT_EQ(rig.Stop(), S_OK);
        EXPECT_EQ(tee->State(), State_Stopped);
        EXPECT_EQ(source->Out().Pool()->SamplesOutstanding(), 0u);
    }
    rig.TearDown();
    EXPECT_EQ(tee->RefCount(), 1u);
    EXPECT_EQ(source->RefCount(), 1u);
    EXPECT_EQ(capture->RefCount(), 1u);
    EXPECT_EQ(preview->RefCount(), 1u);
}

TEST(SmartTeePreview, AReceiverMayKeepPreviewSamplesForAWhile)
{
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 1ms);
    auto tee = MakeComObject<SmartTee>();
    auto preview = MakeComObject<TestSink>(std::vector<MediaType>{Yuy2()});
    preview->HoldSamples(20ms); // as a renderer that shows a frame until the next one comes
    ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Preview().Connect(&preview->Input(), nullptr), S_OK);
    {
        TestRig rig;
        rig.Add(*source, u"Source");
        rig.Add(*tee, u"Tee");
        rig.Add(*preview, u"Preview");
        ASSERT_EQ(rig.Run(), S_OK);
        ASSERT_TRUE(preview->WaitForCount(10));
        ASSERT_EQ(rig.Stop(), S_OK);
        // Every kept preview sample went back to the source's pool.
        EXPECT_EQ(source->Out().Pool()->SamplesOutstanding(), 0u);
        for (const Arrival& a : preview->Arrivals())
            EXPECT_FALSE(a.timed);
    }
    EXPECT_EQ(tee->RefCount(), 1u);
    EXPECT_EQ(source->RefCount(), 1u);
}

// Everyone else may let go of the Smart Tee while a preview frame is on its way: the last
// reference then goes with the view the preview thread lets go of, and the tee and its
// hand-off end on that thread instead of waiting for it.
TEST(SmartTeePreview, TheLastReferenceMayGoWithTheViewThePreviewThreadLetsGoOf)
{
    std::promise<void> arrived, letGo, ended;
    std::shared_future<void> go = letGo.get_future().share();
    struct Owner final : ComObject<IUnknown> {
        Owner(std::promise<void>& arrived, std::shared_future<void> go, std::promise<void>& ended)
            : ended_(ended), handOff(*this, [&arrived, go](IMediaSample*) {
                  arrived.set_value();
                  go.wait();
                  return S_OK;
              })
        {
        }
        ~Owner() override { ended_.set_value(); }
        std::promise<void>& ended_;
        PreviewHandOff handOff;
    };
    ComPtr<Owner> owner = MakeComObject<Owner>(arrived, go, ended);

    auto pool = MakeComObject<MemAllocator>();
    ALLOCATOR_PROPERTIES wanted{1, 64, 1, 0}, actual{};
    ASSERT_EQ(pool->SetProperties(&wanted, &actual), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);

    owner->handOff.Start();
    ASSERT_TRUE(owner->handOff.Offer(sample.Get()));
    sample = nullptr;
    ASSERT_EQ(arrived.get_future().wait_for(5s), std::future_status::ready);
    owner = nullptr; // the view on its way holds the last reference now
    letGo.set_value();
    EXPECT_EQ(ended.get_future().wait_for(5s), std::future_status::ready);
}

// Capture and preview get the same buffer: a filter on the preview branch that writes to
// its samples works on a copy, so capture gets the camera's bytes.
TEST(SmartTeePreview, AWriterOnThePreviewBranchLeavesCaptureItsBytes)
{
    // One frame, then nothing for a long while: the test sees that frame on both branches.
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{Yuy2()}, 30s);
    std::vector<BYTE> picture(32 * 24 * 2, 0x10);
    source->Out().ReplayFrames({picture});
    auto tee = MakeComObject<SmartTee>();
    auto capture = MakeComObject<RecordingSink>();
    auto writer = MakeComObject<TestInPlace>(MEDIASUBTYPE_YUY2);
    auto preview = MakeComObject<RecordingSink>();
    ASSERT_EQ(source->Out().Connect(&tee->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Capture().Connect(&capture->Input(), nullptr), S_OK);
    ASSERT_EQ(tee->Preview().Connect(&writer->Input(), nullptr), S_OK);
    ASSERT_EQ(writer->Output().Connect(&preview->Input(), nullptr), S_OK);
    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*tee, u"Tee");
    rig.Add(*capture, u"Capture");
    rig.Add(*writer, u"Writer");
    rig.Add(*preview, u"Preview");

    // Capture holds the frame until the preview branch has written to what it got.
    capture->Shut();
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(preview->WaitForCount(1));
    capture->Open();
    ASSERT_TRUE(capture->WaitForCount(1));
    ASSERT_EQ(rig.Stop(), S_OK);

    ASSERT_EQ(preview->LastBytes().size(), picture.size());
    EXPECT_EQ(preview->LastBytes()[4], 0x11);
    EXPECT_EQ(capture->LastBytes(), picture);
}

} // namespace
