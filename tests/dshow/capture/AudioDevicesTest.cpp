// The audio side of capture: the devices the enumerator lists (audio input and the two
// compressor categories) and the default audio renderer.
#include "com/OleAuto.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/SilentSpeakers.h"
#include "dshow/core/DShow.h"
#include "dshow/devices/AudioCapture.h"
#include "support/Patience.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace capturetest {
namespace {

// FriendlyName -> moniker, for every device the category lists now.
std::map<std::u16string, ComPtr<IMoniker>> DevicesOf(const GUID& category)
{
    std::map<std::u16string, ComPtr<IMoniker>> devices;
    // Devices are keyed by friendly name, so when two share a name the one listed later replaces
    // the earlier and the map holds fewer entries than the category.
    for (const devicetest::ListedDevice& device : devicetest::ListDevices(category))
        devices[Utf8ToUtf16(device.friendlyName)] = device.moniker;
    return devices;
}

TEST(AudioDevices, VirtualMicrophoneOffersEveryPcmMode)
{
    auto devices = DevicesOf(CLSID_AudioInputDeviceCategory);
    // This check has to come before the lookup below: operator[] on a missing name would insert an
    // empty moniker, and the call through it would crash instead of failing the test.
    ASSERT_TRUE(devices.count(u"Virtual Microphone"));
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(devices[u"Virtual Microphone"]->BindToObject(nullptr, nullptr, IID_IBaseFilter, microphone.PutVoid()),
              S_OK);
    ComPtr<IEnumPins> pins;
    microphone->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    // Takes the first pin the filter enumerates; the test needs that pin to be the one that
    // carries IAMStreamConfig.
    ASSERT_EQ(pins->Next(1, pin.Put(), nullptr), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // GetStreamCaps fills a caller's buffer of this many bytes, so the size has to match the
    // structure passed to it in the loop.
    EXPECT_EQ(size, static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)));
    std::map<std::tuple<DWORD, WORD, WORD>, int> modes;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        AUDIO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        WAVEFORMATEX wave;
        // pbFormat is a plain byte pointer; copying the fixed header out gives an aligned local
        // that stays valid after the record is freed.
        std::memcpy(&wave, type->pbFormat, sizeof wave);
        EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
        // For 44100 Hz, 16 bit, stereo the block is 4 bytes, so the rate must be 176400 bytes a
        // second.
        EXPECT_EQ(wave.nAvgBytesPerSec, wave.nSamplesPerSec * wave.nBlockAlign);
        EXPECT_EQ(caps.MinimumSampleFrequency, wave.nSamplesPerSec);
        EXPECT_EQ(caps.MaximumChannels, wave.nChannels);
        // Keyed by rate, bits and channels, so a mode offered twice raises its count but not the
        // size of the map checked below.
        ++modes[{wave.nSamplesPerSec, wave.wBitsPerSample, wave.nChannels}];
        // The pin must accept each format it offers, not merely list it.
        EXPECT_EQ(config->SetFormat(type), S_OK);
        // GetStreamCaps allocates a new record on each call and the caller owns it; it is freed
        // only after the last use of type and its format block.
        dshow::DeleteMediaTypeRecord(type);
    }
    EXPECT_EQ(modes.size(), 28u); // 7 rates x 8/16 bit x mono/stereo
    // The total alone would not show which rates are present, so the seven are looked up by name
    // in their 16-bit stereo form.
    for (DWORD rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u})
        EXPECT_TRUE(modes.count({rate, 16, 2})) << rate;
}

TEST(AudioDevices, CompressorCategoriesListTheEncodersForAvi)
{
    const auto video = DevicesOf(CLSID_VideoCompressorCategory);
    for (const char16_t* name : {u"MJPEG Compressor", u"MPEG-4 Video Compressor", u"FFV1 Lossless Compressor",
                                 u"HuffYUV Lossless Compressor"}) {
        ASSERT_TRUE(video.count(name));
        ComPtr<IAMVfwCompressDialogs> dialogs;
        // Binding straight to the dialogs interface, without asking for IBaseFilter first, shows
        // that the moniker can hand out another interface of the encoder.
        EXPECT_EQ(video.at(name)->BindToObject(nullptr, nullptr, IID_IAMVfwCompressDialogs, dialogs.PutVoid()), S_OK);
    }
    const auto audio = DevicesOf(CLSID_AudioCompressorCategory);
    ASSERT_GE(audio.size(), 3u);
    for (const auto& [name, moniker] : audio) {
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IAMStreamConfig, config.PutVoid()), S_OK);
        int count = 0, size = 0;
        EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        EXPECT_GT(count, 0) << Utf16ToUtf8(name);
        AM_MEDIA_TYPE* type = nullptr;
        // Nothing has been set yet, so this is the encoder's default format; it must be a wave
        // format that the same encoder takes back.
        ASSERT_EQ(config->GetFormat(&type), S_OK);
        EXPECT_EQ(type->formattype, FORMAT_WaveFormatEx);
        EXPECT_EQ(config->SetFormat(type), S_OK);
        dshow::DeleteMediaTypeRecord(type);
    }
}

// The microphone rendered to the default audio renderer on speakers that play in real
// time: the renderer plays each buffer on the microphone's own thread before that takes
// the next, so however late either comes, the microphone never runs out of buffers.
TEST(AudioRenderer, PlaysTheMicrophoneInRealTime)
{
    // Declared before the graph because locals are destroyed in reverse order: the speakers are
    // there when the renderer is created and outlive the graph that plays on them.
    devicetest::SilentSpeakers speakers;
    const auto devices = DevicesOf(CLSID_AudioInputDeviceCategory);
    ASSERT_TRUE(devices.count(u"Virtual Microphone"));
    devicetest::CaptureGraph capture;
    IGraphBuilder* graph = capture.graph.Get();
    ICaptureGraphBuilder2* builder = capture.builder.Get();
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(devices.at(u"Virtual Microphone")->BindToObject(nullptr, nullptr, IID_IBaseFilter, microphone.PutVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(microphone.Get(), u"Microphone"), S_OK);
    // With neither a compressor nor a destination given, the builder picks the default audio
    // renderer itself; the lookup by name below finds what it chose.
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Audio, microphone.Get(), nullptr, nullptr), S_OK);

    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(graph->FindFilterByName(u"Audio Renderer", renderer.Put()), S_OK);
    CLSID clsid{};
    renderer->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_DSoundRender);

    ComPtr<IAMDroppedFrames> counters;
    // Fetched once before the run: the same counters are polled while the graph plays and read
    // again after it stops.
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), IID_IAMDroppedFrames,
                                     counters.PutVoid()),
              S_OK);
    IMediaControl* control = capture.control.Get();
    // Run may return S_FALSE while filters are still changing state, so any success code is
    // accepted.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // A second of sound in 20 ms buffers.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        LONG delivered = 0;
        counters->GetNumNotDropped(&delivered);
        return delivered >= 50;
    }));
    ASSERT_EQ(control->Stop(), S_OK);
    // Starts at -1 so that a call that fails to write the count cannot pass for zero dropped
    // buffers.
    LONG dropped = -1;
    counters->GetNumDropped(&dropped);
    EXPECT_EQ(dropped, 0);
}

} // namespace
} // namespace capturetest
