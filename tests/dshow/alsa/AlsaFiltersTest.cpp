// The ALSA filters in a graph: a sound card that stops answering does not hold up Stop
// (capture and playback wait for the device together with the filter's stop, never for the
// device alone), and captured sound carries the time it was captured.
#include <gtest/gtest.h>

#include "support/Patience.h"
#include "dshow/alsa/FakeAlsaIo.h"
#include "dshow/devices/AlsaSampleSource.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/virtual/VirtualMicrophone.h"
#include "dshow/devices/AudioCapture.h"
#include "dshow/filters/AudioRenderer.h"
#include "dshow/Registration.h"


namespace dshow::test {
namespace {

using namespace std::chrono_literals;

// Runs until the silent device is waited on, then stops: Stop returns whatever the device
// does (how promptly is bench/StopBench's to measure).
void ExpectStopReturns(IBaseFilter* source, IBaseFilter* sink, const FakeAlsaLog& silentDevice)
{
    devicetest::CaptureGraph graph;
    ASSERT_EQ(graph.Add(source, u"Source"), S_OK);
    ASSERT_EQ(graph.Add(sink, u"Sink"), S_OK);
    ASSERT_EQ(graph.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, source, nullptr, sink), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return silentDevice.waits > 0; }));
    testsupport::MustReturn("Stop", [&] { EXPECT_EQ(graph.control->Stop(), S_OK); });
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
    ExpectStopReturns(microphone.Get(), sink.Get(), log);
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
    ExpectStopReturns(microphone.Get(), speaker.Get(), log);
}

// The renderer plays on the sound card or not at all: virtual capture devices leave it
// alone, and without a card it fails to run instead of playing somewhere else.
TEST(AudioRendererOutput, WithoutASoundCardItFailsWhateverCaptureDevicesAreOn)
{
    for (const char* devices : {"", "1"}) {
        devicetest::ScopedEnvironment virtualDevices("VIRTUAL_CAPTURE_DEVICES", devices);
        FakeAlsaLog log;
        ComPtr<AudioRenderer> speaker(new AudioRenderer(CLSID_DSoundRender, [&log] {
            auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
            io->openResult = -ENOENT;
            return io;
        }));
        ComPtr<IBaseFilter> microphone;
        ASSERT_EQ(CreateVirtualMicrophone(IID_IBaseFilter, microphone.PutVoid()), S_OK);
        devicetest::CaptureGraph graph;
        ASSERT_EQ(graph.Add(microphone.Get(), u"Microphone"), S_OK);
        ASSERT_EQ(graph.Add(speaker.Get(), u"Speaker"), S_OK);
        ASSERT_EQ(graph.builder->RenderStream(nullptr, &MEDIATYPE_Audio, microphone.Get(), nullptr, speaker.Get()),
                  S_OK);
        EXPECT_EQ(speaker->Pause(), VFW_E_NO_AUDIO_HARDWARE) << "VIRTUAL_CAPTURE_DEVICES=" << devices;
        EXPECT_EQ(log.opened, std::vector<std::string>{"playback default"});
        speaker->Stop();
    }
}

// Sound is stamped with the time it was captured: a period before the read ended, and as
// much again as the device still held.
TEST(AlsaCaptureFilter, SoundCarriesTheTimeItWasCaptured)
{
    FakeAlsaLog log;
    auto io = std::make_unique<FakeAlsaIo>(log, std::deque<FakeAlsaIo::Step>{});
    io->delayFrames = 4410; // 100 ms at 44.1 kHz
    ComPtr<AudioCaptureFilter> microphone(
        new AudioCaptureFilter(std::make_unique<AlsaSampleSource>("hw:0", std::move(io))));
    ComPtr<devicetest::FrameProbe> recorder = devicetest::FrameProbe::ForSound();
    devicetest::CaptureGraph graph;
    ASSERT_EQ(graph.Add(microphone.Get(), u"Microphone"), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(graph.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(),
                                           IID_IAMStreamConfig, config.PutVoid()),
              S_OK);
    WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    MediaType cd = MakeAudioType(wave, {});
    ASSERT_EQ(config->SetFormat(&cd.Get()), S_OK);
    ASSERT_EQ(graph.Add(recorder.Get(), u"Recorder"), S_OK);
    ASSERT_EQ(graph.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr,
                                          recorder.Get()),
              S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(recorder->WaitForCount(3));
    // Read before stopping: a buffer that arrives as the graph stops has no stream time.
    std::vector<devicetest::ProbedFrame> arrivals = recorder->Frames();
    ASSERT_EQ(graph.control->Stop(), S_OK);
    ASSERT_GE(arrivals.size(), 3u);
    // The scripted card has a period ready at every read, so it delivers far faster than
    // sound comes; the first buffers are the ones stamped as a card stamps them.
    arrivals.resize(std::min<std::size_t>(arrivals.size(), 16));
    for (const devicetest::ProbedFrame& a : arrivals) {
        ASSERT_TRUE(a.timed);
        EXPECT_GE(a.arrivedStreamTime - a.start, 120 * UNITS / 1000); // 100 ms held and a 20 ms period
    }
    EXPECT_GE(log.drops, 1) << "what the device held before the run is let go";
}

} // namespace
} // namespace dshow::test
