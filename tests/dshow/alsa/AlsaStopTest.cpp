// A sound card that stops answering must not hold up Stop: capture and playback wait for
// the device together with the filter's stop, never for the device alone.
#include <gtest/gtest.h>

#include "dshow/alsa/FakeAlsaIo.h"
#include "dshow/devices/AlsaSampleSource.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/VirtualMicrophone.h"
#include "dshow/filters/AudioCapture.h"
#include "dshow/filters/AudioRenderer.h"
#include "dshow/Registration.h"

#include <thread>

namespace dshow::test {
namespace {

using namespace std::chrono_literals;

// Runs until the silent device is waited on, then stops: at once, whatever the device does.
void ExpectPromptStop(IBaseFilter* source, IBaseFilter* sink, const FakeAlsaLog& silentDevice)
{
    devicetest::CaptureGraph graph;
    ASSERT_EQ(graph.Add(source, u"Source"), S_OK);
    ASSERT_EQ(graph.Add(sink, u"Sink"), S_OK);
    ASSERT_EQ(graph.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, source, nullptr, sink), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    for (int i = 0; i < 500 && silentDevice.waits == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(silentDevice.waits, 0);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(graph.control->Stop(), S_OK);
    const auto took = std::chrono::steady_clock::now() - stopping;
    EXPECT_LT(took, 100ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST(AlsaStop, ACaptureDeviceThatNeverDeliversDoesNotHoldUpStop)
{
    FakeAlsaLog log;
    auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
    io->neverReady = true;
    ComPtr<AudioCaptureFilter> microphone(
        new AudioCaptureFilter(std::make_unique<AlsaSampleSource>("hw:0", std::move(io))));
    RegisterClasses();
    ComPtr<IBaseFilter> sink;
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, sink.PutVoid()),
              S_OK);
    ExpectPromptStop(microphone.Get(), sink.Get(), log);
}

TEST(AlsaStop, APlaybackDeviceThatNeverTakesDoesNotHoldUpStop)
{
    FakeAlsaLog log;
    ComPtr<AudioRenderer> speaker(new AudioRenderer(CLSID_DSoundRender, [&log] {
        auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
        io->neverReady = true;
        return io;
    }));
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(CreateVirtualMicrophone(IID_IBaseFilter, microphone.PutVoid()), S_OK);
    ExpectPromptStop(microphone.Get(), speaker.Get(), log);
}

} // namespace
} // namespace dshow::test
