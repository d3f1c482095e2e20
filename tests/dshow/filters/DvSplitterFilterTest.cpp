// The DV Splitter on the virtual camcorder: a frame whose picture went downstream counts
// as delivered, whatever became of its sound.
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/filters/FilterGuids.h"
#include "dshow/filters/support/RecordingSink.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(video->WaitForCount(2, 10s));
    ASSERT_EQ(audio->Stop(), S_OK);
    const std::size_t whenAudioStopped = video->Count();
    EXPECT_TRUE(video->WaitForCount(whenAudioStopped + 5, 10s));
    ASSERT_EQ(graph.control->Stop(), S_OK);

    LONG delivered = 0;
    ASSERT_EQ(PinInterface<IAMDroppedFrames>(camera.Get(), u"DV A/V Out")->GetNumNotDropped(&delivered), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(delivered), video->Count());
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (graph.events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        EXPECT_NE(code, EC_ERRORABORT) << "error " << std::hex << param1;
        graph.events->FreeEventParams(code, param1, param2);
    }
}

} // namespace
