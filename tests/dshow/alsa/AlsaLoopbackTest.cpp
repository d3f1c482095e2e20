// Runs against the kernel's ALSA loopback card (snd-aloop) inside a small VM: whatever is
// played into hw:Loopback,0,N can be recorded from hw:Loopback,1,N. Started on the host,
// the binary boots the VM once and runs itself inside; it exits 77 (skipped) when no VM
// can start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "com/OleAuto.h"
#include "dshow/Registration.h"
#include "dshow/avi/CaptureFixtures.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/alsa/Loopback.h"
#include "dshow/avi/ToneAnalysis.h"
#include "dshow/core/DShow.h"
#include "dshow/devices/virtual/VirtualMicrophone.h"
#include "dshow/media/alsa/AlsaCapture.h"
#include "dshow/devices/AudioCapture.h"
#include "dshow/devices/virtual/audio/ToneGenerator.h"

namespace dshow::test {
namespace {

// Differs from 0 and from the 1 of a failed test run, so the caller can tell skipped from passed
// and failed.
constexpr int kSkipped = 77;

TEST(AlsaLoopback, ListsTheLoopbackCaptureDevices)
{
    const auto devices = MakeSystemAlsaIo()->ListCaptureDevices();
    std::vector<std::string> loopback;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that passes over other cards.
    for (const auto& device : devices)
        if (device.device.rfind("hw:CARD=Loopback,", 0) == 0) {
            loopback.push_back(device.device);
            EXPECT_EQ(device.friendlyName, "Loopback, Loopback PCM");
        }
    EXPECT_EQ(loopback, (std::vector<std::string>{"hw:CARD=Loopback,DEV=0", "hw:CARD=Loopback,DEV=1"}));
}

// Plays a generated tone into one end of the cable and writes what arrives at the other end to an
// AVI, then probes and decodes that file. The tone lasts five seconds and the recording three, so
// the player is still busy when the capture ends.
TEST(AlsaLoopback, CapturedToneIsWrittenToAnAviWithItsEnergyAt440Hz)
{
    ScratchFile tone("tone440.wav");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 5 "
                         "-c:a pcm_s16le " + tone.Path()).exitCode, 0);
    BackgroundCommand player("aplay -q -D " + std::string(kLoopbackPlaybackEnd) + " " + tone.Path());
    // The recording is measured in frames read, so starting before the player would spend part of
    // it on silence.
    ASSERT_TRUE(WaitUntilPlaying());

    const PcmMode mode{44100, 16, 2};
    AlsaCapture capture(MakeSystemAlsaIo());
    ASSERT_EQ(capture.Open(kLoopbackCaptureEnd, mode), S_OK);
    ScratchFile file("loopback.avi");
    PositionedFileSink sink(file.Path(), PositionedFileSink::Mode::Overwrite);
    AviWriter writer(sink);
    int audio = -1;
    ASSERT_EQ(writer.AddAudioStream(MakePcmFormat(44100, 16, 2), audio), S_OK);
    ASSERT_EQ(writer.Begin(), S_OK);
    std::vector<std::uint8_t> period;
    // Three seconds are 132300 frames, which is 150 periods of 20 ms with 882 frames each.
    while (capture.FramesRead() < 3 * 44100) {
        // Taken before the read, so it is the time of the period's first frame: 0 for the first,
        // 882 frames or 20 ms for the second. Counting frames instead of asking a clock keeps the
        // stream free of gaps and jitter.
        const std::int64_t time = static_cast<std::int64_t>(capture.FramesRead()) * kSecond / 44100;
        ASSERT_EQ(capture.ReadPeriod(period), S_OK);
        ASSERT_EQ(writer.WriteAudio(audio, period, time), S_OK);
    }
    ASSERT_EQ(writer.Finish(), S_OK);
    capture.Close();

    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "sample_rate"), "44100");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "channels"), "2");
    const auto samples = DecodeMono(file.Path(), 44100);
    EXPECT_NEAR(samples.size() / 44100.0, 3.0, 0.05);
    EXPECT_GT(BestWindowShare(samples, 44100, 440), 0.9);
    // A second frequency shows that the measure is not simply high for whatever it is asked about.
    EXPECT_LT(BestWindowShare(samples, 44100, 660), 0.05);
}

// The opposite direction: AlsaPlayback feeds the cable and arecord listens. The recorder runs for
// four seconds and the tone for 2.5, so the whole tone fits with silence around it.
TEST(AlsaLoopback, WhatPlaybackPlaysIsRecordedBack)
{
    ScratchFile recording("recorded.wav");
    BackgroundCommand recorder("arecord -q -D " + std::string(kLoopbackCaptureEnd) +
                               " -f S16_LE -r 48000 -c 2 -d 4 " + recording.Path());
    // Sound played before the recorder listens would be lost.
    ASSERT_TRUE(WaitUntilRecording());
    const PcmMode mode{48000, 16, 2};
    AlsaPlayback playback(MakeSystemAlsaIo());
    ASSERT_EQ(playback.Open(kLoopbackPlaybackEnd, mode), S_OK);
    ToneGenerator tone(mode, 660);
    // 960 frames of 4 bytes are 20 ms at 48 kHz.
    std::vector<std::uint8_t> buffer(960 * 4);
    for (int i = 0; i < 125; ++i) {  // 2.5 s
        tone.Fill(buffer);
        ASSERT_EQ(playback.Write(buffer), S_OK);
    }
    // Lets the frames still buffered in the device play out; closing first could cut off the end
    // of the tone.
    EXPECT_EQ(playback.Drain(), S_OK);
    playback.Close();
    // arecord ends by itself after its four seconds, and only then is the file complete enough to
    // decode.
    EXPECT_EQ(recorder.Wait(), 0);
    const auto samples = DecodeMono(recording.Path(), 48000);
    EXPECT_GT(samples.size(), 48000u * 3);
    EXPECT_GT(BestWindowShare(samples, 48000, 660), 0.9);
}

TEST(AlsaLoopback, CapturesInEveryStandardMode)
{
    for (const PcmMode& mode : StandardPcmModes()) {
        // Each round has a capture of its own and relies on its destructor to free the device
        // before the next mode opens it.
        AlsaCapture capture(MakeSystemAlsaIo());
        ASSERT_EQ(capture.Open(kLoopbackCaptureEnd, mode), S_OK)
            << mode.samplesPerSec << "x" << mode.bitsPerSample << "x" << mode.channels;
        std::vector<std::uint8_t> period;
        ASSERT_EQ(capture.ReadPeriod(period), S_OK);
        // For 44.1 kHz, 16 bits and stereo this is 882 frames of 4 bytes, 3528 bytes.
        EXPECT_EQ(period.size(), std::size_t{capture.PeriodFrames()} * mode.BlockAlign());
    }
}

TEST(AlsaLoopback, RecoversFromAnOverrunOfTheRealDriver)
{
    AlsaCapture capture(MakeSystemAlsaIo());
    ASSERT_EQ(capture.Open(kLoopbackCaptureEnd, {8000, 16, 1}), S_OK);
    std::vector<std::uint8_t> period;
    // Makes sure the stream is running, as one that has not started cannot overrun.
    ASSERT_EQ(capture.ReadPeriod(period), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // far more than the buffer holds
    ASSERT_EQ(capture.ReadPeriod(period), S_OK);
    // A second read shows that the stream goes on after the recovery.
    ASSERT_EQ(capture.ReadPeriod(period), S_OK);
    EXPECT_GE(capture.Overruns(), 1u);
}

// The driver time-stamps the capture position on the monotonic clock, and a period's
// capture time comes from that stamp: it lies before the read returned, and each period's
// after the one before it.
TEST(AlsaLoopback, TheDriverTimeStampsTheCapturePosition)
{
    using namespace std::chrono_literals;
    auto io = MakeSystemAlsaIo();
    // The move below hands over the pointer, not the object, so this reference stays good for as
    // long as capture lives.
    AlsaIo& device = *io;
    AlsaCapture capture(std::move(io));
    ASSERT_EQ(capture.Open(kLoopbackCaptureEnd, {48000, 16, 2}), S_OK);
    std::vector<std::uint8_t> period;
    ASSERT_EQ(capture.ReadPeriod(period), S_OK);
    PcmPosition position;
    ASSERT_EQ(device.Position(position), 0);
    const auto now = std::chrono::steady_clock::now();
    ASSERT_TRUE(position.countedAt.has_value()) << "the driver gave no time stamp";
    // On Linux steady_clock counts from boot, so a wall-clock stamp, counted from 1970, would lie
    // far ahead of now and fail here.
    EXPECT_LE(*position.countedAt, now);
    EXPECT_GT(*position.countedAt, now - 10s) << "not the monotonic clock";
    EXPECT_GE(position.framesHeld, 0);

    auto last = capture.PeriodCapturedAt();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(capture.ReadPeriod(period), S_OK);
        EXPECT_GT(capture.PeriodCapturedAt(), last);
        EXPECT_LT(capture.PeriodCapturedAt(), std::chrono::steady_clock::now());
        last = capture.PeriodCapturedAt();
    }
}

// DevicePath -> (FriendlyName, moniker) for every device of the audio input category.
std::map<std::string, std::pair<std::string, ComPtr<IMoniker>>> AudioInputDevices()
{
    // Must come before the first CoCreateInstance. A test that also builds a Graph runs it twice,
    // so it has to bear repetition.
    RegisterClasses();
    std::map<std::string, std::pair<std::string, ComPtr<IMoniker>>> devices;
    ComPtr<ICreateDevEnum> enumerator;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               enumerator.PutVoid()),
              S_OK);
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE and gives no enumerator, so testing for success alone
    // would let a null pointer through to the loop. The empty map then fails the count checks of
    // the callers.
    if (!enumerator || enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0) != S_OK)
        return devices;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
        auto read = [&](const char16_t* property) {
            VARIANT value;
            // Makes the VariantClear below harmless when Read fails and fills nothing in.
            VariantInit(&value);
            std::string text;
            if (bag->Read(property, &value, nullptr) == S_OK)
                text = Utf16ToUtf8(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)));
            VariantClear(&value);
            return text;
        };
        // The entry holds its own reference to the moniker, since the variable is filled anew in
        // the next round. Devices sharing a path would overwrite each other, and one without a
        // path ends up under the empty string.
        devices[read(u"DevicePath")] = {read(u"FriendlyName"), moniker};
    }
    return devices;
}

// A graph with a capture graph builder on it.
struct Graph {
    Graph()
    {
        RegisterClasses();
        // gtest's ASSERT macros return from the function and cannot be used in a constructor,
        // hence EXPECT.
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder.PutVoid()),
                  S_OK);
        // The builder has to know the graph before it is asked to find interfaces or render
        // streams on it.
        builder->SetFiltergraph(graph.Get());
        graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    }
    // Also stops the graph when a failed ASSERT leaves the test early, before the members release
    // their references.
    ~Graph() { control->Stop(); }

    // Call it before RenderStream, so that the pin connects in this mode. A failing ASSERT returns
    // from this method only; the calling test carries on.
    void SetPcmMode(IBaseFilter* source, const PcmMode& mode)
    {
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, source, IID_IAMStreamConfig,
                                         config.PutVoid()),
                  S_OK);
        MediaType type = PcmMediaType(mode);
        ASSERT_EQ(config->SetFormat(&type.Get()), S_OK);
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
};

TEST(AlsaLoopback, TheAudioInputCategoryListsTheLoopbackCaptureDevices)
{
    const auto devices = AudioInputDevices();
    for (const char* path : {"hw:CARD=Loopback,DEV=0", "hw:CARD=Loopback,DEV=1"}) {
        // Checked first because at throws on a missing key.
        ASSERT_TRUE(devices.count(path)) << path;
        EXPECT_EQ(devices.at(path).first, "Loopback, Loopback PCM");
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(devices.at(path).second->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    }
}

// The loopback's capture end bound through the enumerator, recorded by the graph while
// aplay plays a tone into the playback end.
TEST(AlsaLoopback, TheCaptureFilterRecordsAToneThroughTheGraphIntoAnAvi)
{
    // Six seconds of tone for about three of recording leave room for the graph to start.
    ScratchFile tone("filter-tone440.wav");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 6 "
                         "-c:a pcm_s16le " + tone.Path()).exitCode, 0);
    const auto devices = AudioInputDevices();
    ASSERT_TRUE(devices.count("hw:CARD=Loopback,DEV=1"));
    Graph g;
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(devices.at("hw:CARD=Loopback,DEV=1").second->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                                          microphone.PutVoid()),
              S_OK);
    ASSERT_EQ(g.graph->AddFilter(microphone.Get(), u"Loopback"), S_OK);
    g.SetPcmMode(microphone.Get(), {44100, 16, 2});
    ScratchFile file("filter-loopback.avi");
    const std::u16string name = Utf8ToUtf16(file.Path());
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(g.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, name.c_str(), mux.Put(), nullptr), S_OK);
    ASSERT_EQ(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, mux.Get()),
              S_OK);

    ComPtr<IAMDroppedFrames> counters;
    ASSERT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), IID_IAMDroppedFrames,
                                       counters.PutVoid()),
              S_OK);
    // Seconds of sound the filter delivered, as its counters tell.
    const auto deliveredSeconds = [&] {
        LONG buffers = 0, averageBytes = 0;
        counters->GetNumNotDropped(&buffers);
        counters->GetAverageFrameSize(&averageBytes);
        // Bytes delivered over bytes per second: 150 buffers of 3528 bytes are 529200 bytes, and
        // at 176400 a second that makes 3 seconds.
        return double(buffers) * averageBytes / (44100 * 4);
    };

    // Started only once the graph is built, so that the setup does not use up the tone.
    BackgroundCommand player("aplay -q -D " + std::string(kLoopbackPlaybackEnd) + " " + tone.Path());
    ASSERT_TRUE(WaitUntilPlaying());
    using Clock = std::chrono::steady_clock;
    // Taken before Run, as stopped is taken after Stop, so the span between them covers the whole
    // run and can serve as an upper bound for the file's length.
    const Clock::time_point starting = Clock::now();
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    // Waits for delivered sound instead of a fixed time, so a slow VM only makes the test longer.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return deliveredSeconds() >= 3; }));
    ASSERT_EQ(g.control->Stop(), S_OK);
    const Clock::time_point stopped = Clock::now();
    // Waiting for aplay to finish its file also leaves the cable free for the next test.
    EXPECT_EQ(player.Wait(), 0);

    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "sample_rate"), "44100");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "channels"), "2");
    // The file holds the sound of the run: every buffer the filter delivered (after the
    // silence before the first, which the file keeps in its place), and no more than the
    // run lasted.
    const auto samples = DecodeMono(file.Path(), 44100);
    const double seconds = samples.size() / 44100.0;
    // The counters are read after Stop, when they no longer move. The millisecond allows for
    // rounding in the average size; the 0.02 below allows one 20 ms period.
    EXPECT_GE(seconds + 0.001, deliveredSeconds());
    EXPECT_LE(seconds, std::chrono::duration<double>(stopped - starting).count() + 0.02);
    EXPECT_GT(BestWindowShare(samples, 44100, 440), 0.9);
    EXPECT_LT(BestWindowShare(samples, 44100, 660), 0.05);
}

// The default Audio Renderer plays the Virtual Microphone's 440 Hz tone on the loopback
// card (the only card here, so "default"); arecord takes it back from the capture end.
TEST(AlsaLoopback, TheAudioRendererPlaysIntoTheLoopbackAndIsRecordedBack)
{
    // Without virtual devices the renderer has no silent stand-in: it plays or fails.
    ::unsetenv("VIRTUAL_CAPTURE_DEVICES");
    Graph g;
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(CreateVirtualMicrophone(IID_IBaseFilter, microphone.PutVoid()), S_OK);
    ASSERT_EQ(g.graph->AddFilter(microphone.Get(), u"Microphone"), S_OK);
    g.SetPcmMode(microphone.Get(), {48000, 16, 2});
    // With no sink given the builder picks the renderer itself, and the lookup by name below
    // proves that it chose the Audio Renderer.
    ASSERT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_Audio, microphone.Get(), nullptr, nullptr), S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(g.graph->FindFilterByName(u"Audio Renderer", renderer.Put()), S_OK);

    // The renderer plays first: its default device mixes (dmix) in a format of its own, which
    // the loopback cable then holds; a recording started before it would be cut off when
    // the cable's format changed. Through plughw the recording takes the sound in any format.
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(WaitUntilPlaying());
    ScratchFile recording("renderer-recorded.wav");
    {
        // The prefix turns a name beginning with hw: into one beginning with plughw:.
        BackgroundCommand recorder("arecord -q -D plug" + std::string(kLoopbackCaptureEnd) +
                                   " -f S16_LE -r 48000 -c 2 -d 2 " + recording.Path());
        // The recorder has to finish while the graph still runs, otherwise the end of its two
        // seconds would be silence.
        EXPECT_EQ(recorder.Wait(), 0);
    }
    ASSERT_EQ(g.control->Stop(), S_OK);

    const auto samples = DecodeMono(recording.Path(), 48000);
    // Two seconds would be 96000 samples; the bound of 72000 leaves room for a late start.
    EXPECT_GT(samples.size(), 48000u * 3 / 2);
    EXPECT_GT(BestWindowShare(samples, 48000, 440), 0.9);
    EXPECT_LT(BestWindowShare(samples, 48000, 660), 0.05);
}

// Boots the VM and runs this binary inside it; 77 when the VM cannot start here.
int RunInsideVm(char** argv)
{
    const std::string runner = DSHOW_VM_RUNNER;
    if (::access(runner.c_str(), X_OK) != 0) {
        std::printf("no VM runner at %s: skipped\n", runner.c_str());
        return kSkipped;
    }
    char self[4096];
    // readlink writes no terminator, so one byte is held back for the null added below.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';
    ::setenv("DSHOW_IN_VM", "1", 1);
    // Names already listed are kept: "FOO" becomes "FOO DSHOW_IN_VM". The run inside has to see
    // DSHOW_IN_VM, or main would try to boot a VM again. Both variables are set before the fork so
    // that the child inherits them.
    const char* passed = std::getenv("VM_PASSENV");
    ::setenv("VM_PASSENV", (std::string(passed ? passed : "") + " DSHOW_IN_VM").c_str(), 1);
    const pid_t child = ::fork();
    if (child == 0) {
        // The runner gets this binary's path and then the original arguments, so a test filter
        // given on the host applies inside. execv needs the closing null and returns only on
        // failure; _exit then leaves without flushing output buffers copied from the parent.
        std::vector<char*> args{const_cast<char*>(runner.c_str()), self};
        for (char** arg = argv + 1; *arg; ++arg)
            args.push_back(*arg);
        args.push_back(nullptr);
        ::execv(runner.c_str(), args.data());
        ::_exit(127);
    }
    int status = 0;
    // A runner killed by a signal counts as a failure, not as a skip.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    const int code = WEXITSTATUS(status);
    // 127 is what the child above reports when execv fails. Other codes are passed on, so failing
    // tests inside the VM still fail on the host.
    if (code == 125 || code == 127) {
        std::printf("the VM could not start (exit %d): skipped\n", code);
        return kSkipped;
    }
    return code;
}

}  // namespace
}  // namespace dshow::test

int main(int argc, char** argv)
{
    // The host returns here before gtest sees the arguments, so they reach the VM unchanged and
    // are parsed there.
    if (!std::getenv("DSHOW_IN_VM"))
        return dshow::test::RunInsideVm(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
