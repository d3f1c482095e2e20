// The DV Splitter on a camcorder: a frame whose picture went downstream counts as
// delivered, whatever became of its sound; a frame that cannot be split is dropped and
// counted, and streaming goes on.
#include "dshow/core/support/GraphAborts.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/filters/DvSplitterMediaTypes.h"
#include "dshow/filters/FilterGuids.h"
#include "dshow/filters/support/RecordingSink.h"
#include "dshow/media/codecs/DvEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace devicetest;
using namespace dshow;
using namespace std::chrono_literals;

namespace {

// The audio branch stops while the video branch runs on, as when the graph stops its
// renderers one after the other: the frames whose picture the video sink took are
// delivered frames, not dropped ones.
TEST(DvSplitterFilter, AFrameWhosePictureWentIsDeliveredWhenItsSoundIsRefused)
{
    ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "1");
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual DV Camera");
    ASSERT_TRUE(camera);
    ComPtr<IBaseFilter> splitter;
    ASSERT_EQ(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter.PutVoid()),
              S_OK);
    auto video = MakeComObject<test::RecordingSink>(test::RecordingSink::SubtypeOnly(MEDIASUBTYPE_dvsd));
    auto audio = MakeComObject<test::RecordingSink>(test::RecordingSink::SubtypeOnly(MEDIASUBTYPE_PCM));
    CaptureGraph graph;
    ASSERT_EQ(graph.Add(camera.Get(), u"DV Camera"), S_OK);
    ASSERT_EQ(graph.Add(splitter.Get(), u"DV Splitter"), S_OK);
    ASSERT_EQ(graph.Add(video.Get(), u"Video"), S_OK);
    ASSERT_EQ(graph.Add(audio.Get(), u"Audio"), S_OK);
    ASSERT_EQ(graph.builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, camera.Get(), nullptr, splitter.Get()),
              S_OK);
    ASSERT_EQ(graph.builder->RenderStream(nullptr, &MEDIATYPE_Video, splitter.Get(), nullptr, video.Get()), S_OK);
    ASSERT_EQ(graph.builder->RenderStream(nullptr, &MEDIATYPE_Audio, splitter.Get(), nullptr, audio.Get()), S_OK);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(video->WaitForCount(2));
    ASSERT_EQ(audio->Stop(), S_OK);
    const std::size_t whenAudioStopped = video->Count();
    EXPECT_TRUE(video->WaitForCount(whenAudioStopped + 5));
    ASSERT_EQ(graph.control->Stop(), S_OK);

    LONG delivered = 0;
    ASSERT_EQ(PinInterface<IAMDroppedFrames>(camera.Get(), u"DV A/V Out")->GetNumNotDropped(&delivered), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(delivered), video->Count());
    EXPECT_EQ(test::TakeErrorAborts(graph.events.Get()), std::vector<LONG>{});
}

// One PAL DV frame of a grey picture with silence, as the camcorder's encoder makes it.
std::vector<BYTE> PalDvFrame()
{
    std::unique_ptr<DvEncoder> encoder;
    EXPECT_EQ(DvEncoder::Create(RawPixelFormat::Yuy2, encoder), S_OK);
    std::vector<std::uint8_t> frame;
    if (encoder) {
        const std::vector<std::uint8_t> picture(std::size_t{dv::kWidth} * dv::kHeight * 2, 0x80);
        const std::vector<std::uint8_t> sound(dv::kAudioBytesPerFrame, 0);
        EXPECT_EQ(encoder->EncodeFrame(picture, sound, frame), S_OK);
    }
    return frame;
}

// A DV camcorder made of a live test source that replays the frames given, its splitter,
// and a sink on each of the splitter's outputs.
struct DvChain {
    explicit DvChain(std::vector<std::vector<BYTE>> frames)
    {
        source->Out().ReplayFrames(std::move(frames));
        EXPECT_EQ(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   splitter.PutVoid()),
                  S_OK);
        EXPECT_EQ(graph.Add(source.Get(), u"DV Camera"), S_OK);
        EXPECT_EQ(graph.Add(splitter.Get(), u"DV Splitter"), S_OK);
    }
    void Connect(IBaseFilter* video, IBaseFilter* audio)
    {
        ASSERT_EQ(graph.Add(video, u"Video"), S_OK);
        ASSERT_EQ(graph.Add(audio, u"Audio"), S_OK);
        ASSERT_EQ(graph.graph->ConnectDirect(&source->Out(), PinNamed(splitter.Get(), u"Input").Get(), nullptr), S_OK);
        ASSERT_EQ(graph.builder->RenderStream(nullptr, &MEDIATYPE_Video, splitter.Get(), nullptr, video), S_OK);
        ASSERT_EQ(graph.builder->RenderStream(nullptr, &MEDIATYPE_Audio, splitter.Get(), nullptr, audio), S_OK);
    }
    LONG Counter(HRESULT (LiveSourcePin::*get)(LONG*))
    {
        LONG value = -1;
        EXPECT_EQ((source->Out().*get)(&value), S_OK);
        return value;
    }
    ComPtr<test::TestSource> source = MakeComObject<test::TestSource>(std::vector<MediaType>{DvInterleavedType()}, 5ms);
    ComPtr<IBaseFilter> splitter;
    CaptureGraph graph;
};

enum class Damage { Header, Ntsc, TwelveBitSound, NoSoundPack };

std::vector<BYTE> Damaged(std::vector<BYTE> frame, Damage damage)
{
    // The audio source pack sits in the fourth audio block of even sequences, the first of
    // odd ones.
    const std::size_t packs[] = {6 * 80 + 3 * 16 * 80 + 3, 12000 + 6 * 80 + 3};
    switch (damage) {
    case Damage::Header:
        frame[0] = 0xFF;
        break;
    case Damage::Ntsc:
        frame[3] &= 0x7F;
        break;
    case Damage::TwelveBitSound:
        for (std::size_t pack : packs)
            frame[pack + 4] = static_cast<BYTE>((frame[pack + 4] & ~0x07) | 0x01);
        break;
    case Damage::NoSoundPack:
        for (std::size_t pack : packs)
            frame[pack] = 0xFF;
        break;
    }
    return frame;
}

// Every other frame is damaged. One that is no PAL DV frame is dropped and counted; one whose
// sound cannot be read gives its picture without sound. Either way streaming goes on and
// nothing aborts.
TEST(DvSplitterFilter, ADamagedFrameCostsThatFrameOrItsSoundAndStreamingGoesOn)
{
    const std::vector<BYTE> good = PalDvFrame();
    ASSERT_EQ(good.size(), dv::kFrameBytes);
    for (const Damage damage : {Damage::Header, Damage::Ntsc, Damage::TwelveBitSound, Damage::NoSoundPack}) {
        SCOPED_TRACE(static_cast<int>(damage));
        const bool pictureLost = damage == Damage::Header || damage == Damage::Ntsc;
        DvChain chain({good, Damaged(good, damage)});
        auto video = MakeComObject<test::RecordingSink>(test::RecordingSink::SubtypeOnly(MEDIASUBTYPE_dvsd));
        auto audio = MakeComObject<test::RecordingSink>(test::RecordingSink::SubtypeOnly(MEDIASUBTYPE_PCM));
        chain.Connect(video.Get(), audio.Get());
        ASSERT_TRUE(SUCCEEDED(chain.graph.control->Run()));
        EXPECT_TRUE(video->WaitForCount(10, 20s)) << "streaming ended at " << video->Count();
        // The sinks stop one after the other, the sound's first, while frames go on coming:
        // what arrived before the stop began bounds what the stop may cost.
        const LONG droppedBefore = chain.Counter(&LiveSourcePin::GetNumDropped);
        const auto picturesBefore = static_cast<LONG>(video->Count());
        ASSERT_EQ(chain.graph.control->Stop(), S_OK);

        EXPECT_EQ(test::TakeErrorAborts(chain.graph.events.Get()), std::vector<LONG>{});
        const LONG delivered = chain.Counter(&LiveSourcePin::GetNumNotDropped);
        const LONG dropped = chain.Counter(&LiveSourcePin::GetNumDropped);
        const auto late = static_cast<LONG>(chain.source->Out().FramesLate());
        const auto pictures = static_cast<LONG>(video->Count());
        const auto sounds = static_cast<LONG>(audio->Count());
        EXPECT_EQ(delivered, pictures);
        // Good and damaged frames take turns; a frame lost by a late source can put two of a
        // kind together. Every picture's sound arrives, bar those the stop refused.
        if (pictureLost) {
            EXPECT_LE(sounds, pictures);
            EXPECT_GE(sounds + 1, picturesBefore);
            EXPECT_LE(pictures - (dropped - late), late + 2) << dropped << " dropped, " << late << " late";
            EXPECT_LE(droppedBefore - picturesBefore, 2 * late + 2) << droppedBefore << " dropped before the stop";
        } else {
            EXPECT_EQ(dropped, late);
            EXPECT_LE(2 * sounds - pictures, late + 2) << sounds << " sounds, " << late << " late";
            EXPECT_LE(picturesBefore - 2 * sounds, late + 3) << sounds << " sounds, " << late << " late";
        }
    }
}

// Both branches queue in front of slow sinks, the sound's slower still: sound dropped on its
// own is no lost frame, and a frame dropped from both branches is one lost frame. What the
// camcorder counts as delivered is the pictures that arrived.
TEST(DvSplitterFilter, OnlyLostPicturesCountAsTheCamcordersDroppedFrames)
{
    const std::vector<BYTE> good = PalDvFrame();
    ASSERT_EQ(good.size(), dv::kFrameBytes);
    DvChain chain({good});
    auto video = MakeComObject<test::TestSink>(std::vector<MediaType>{DvVideoType()});
    auto audio = MakeComObject<test::TestSink>(std::vector<MediaType>{DvAudioType()});
    video->Input().QueueSamples();
    audio->Input().QueueSamples();
    video->SleepInReceive(15ms);
    audio->SleepInReceive(40ms);
    chain.Connect(video.Get(), audio.Get());
    ASSERT_TRUE(SUCCEEDED(chain.graph.control->Run()));
    // The picture queue holds about 25 frames, the sound's about 130: both have dropped by
    // the time a hundred pictures arrived.
    EXPECT_TRUE(video->WaitForCount(100, 30s));
    ASSERT_EQ(chain.graph.control->Stop(), S_OK);

    const LONG delivered = chain.Counter(&LiveSourcePin::GetNumNotDropped);
    EXPECT_LT(audio->Count(), video->Count()); // sound was dropped on its own
    EXPECT_EQ(static_cast<std::size_t>(delivered), video->Count());
    EXPECT_LE(delivered + chain.Counter(&LiveSourcePin::GetNumDropped),
              static_cast<LONG>(chain.source->Out().FramesProduced()));
}

} // namespace
