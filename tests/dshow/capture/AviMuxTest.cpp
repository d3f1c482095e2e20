// The AVI Mux as the capture control sees it: inputs named as they appear, its settings,
// and DV from the camcorder (decoded video and the split-off audio) written to a file.
#include "com/OleAuto.h"
#include "dshow/avi/MediaProbe.h"
#include "dshow/capture/CaptureRig.h"
#include "dshow/core/graph/PinQueries.h"
#include "dshow/devices/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>


namespace capturetest {
namespace {

using namespace std::chrono_literals;
using dshow::test::DecodeErrors;
using dshow::test::ProbeStream;
using dshow::test::ScratchFile;

// Lists the mux's input pins in pin order, each with its name and whether it is connected, so that
// one comparison checks names, order and connections together.
std::vector<std::pair<std::u16string, bool>> InputsOf(IBaseFilter* mux)
{
    std::vector<std::pair<std::u16string, bool>> inputs;
    for (const ComPtr<IPin>& pin : dshow::PinsOf(mux, PINDIR_INPUT)) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo returns the owning filter with a reference added; without this release each
        // pin visited would keep the mux alive.
        info.pFilter->Release();
        ComPtr<IPin> peer;
        inputs.emplace_back(info.achName, pin->ConnectedTo(peer.Put()) == S_OK);
    }
    return inputs;
}

TEST(AviMux, InputsAppearAsTheyAreConnectedAndTheSettingsHold)
{
    ScratchFile file("mux-settings.avi");
    CaptureRig rig;
    rig.Build(file.Path());
    // Video and audio take the first two inputs, and the mux keeps one unconnected input ready for
    // a further stream.
    const std::vector<std::pair<std::u16string, bool>> expected{
        {u"Input 01", true}, {u"Input 02", true}, {u"Input 03", false}};
    EXPECT_EQ(InputsOf(rig.mux.Get()), expected);

    ComPtr<IConfigAviMux> config;
    ASSERT_EQ(rig.mux->QueryInterface(IID_IConfigAviMux, config.PutVoid()), S_OK);
    // Starts at 0 so that the -1 expected below, which stands for no master stream, must have come
    // from the mux.
    LONG master = 0;
    EXPECT_EQ(config->GetMasterStream(&master), S_OK);
    EXPECT_EQ(master, -1);
    EXPECT_EQ(config->SetMasterStream(-2), E_INVALIDARG);
    EXPECT_EQ(config->SetMasterStream(1), S_OK);
    // Tried again after a valid value was set: the rejected call must leave that 1 in place, which
    // the next read confirms.
    EXPECT_EQ(config->SetMasterStream(-5), E_INVALIDARG);
    config->GetMasterStream(&master);
    EXPECT_EQ(master, 1);
    EXPECT_EQ(config->SetOutputCompatibilityIndex(TRUE), S_OK);
    // Starts as the opposite of the value just set, so a getter that writes nothing fails the
    // check.
    BOOL oldIndex = FALSE;
    config->GetOutputCompatibilityIndex(&oldIndex);
    EXPECT_EQ(oldIndex, TRUE);

    // The capture runs with the master stream and the compatibility index still set, so the file
    // must decode cleanly with both in force.
    rig.RunUntilDelivered(rig.camera.Get(), 30);
    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
}

TEST(AviMux, DvVideoAndAudioFromTheCamcorderPlay)
{
    ScratchFile file("dv-capture.avi");
    // Build is not called here, so the rig's own camera and microphone stay out of the graph; only
    // its graph, builder, mux and sink are used.
    CaptureRig rig;
    ComPtr<IBaseFilter> camera = devicetest::BindVideoDevice("Virtual DV Camera");
    ASSERT_TRUE(camera);
    ComPtr<IBaseFilter> decoder, splitter;
    ASSERT_EQ(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, decoder.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter.PutVoid()),
              S_OK);
    ComPtr<IIPDVDec> display;
    ASSERT_EQ(decoder->QueryInterface(IID_IIPDVDec, display.PutVoid()), S_OK);
    // Halves both dimensions of the decoded picture: a 720x576 PAL frame becomes the 360x288 that
    // the file is checked for. It is set while the decoder is unconnected, so the connections made
    // later agree on the smaller size.
    display->put_IPDisplay(DVRESOLUTION_HALF);
    ASSERT_EQ(rig.graph->AddFilter(camera.Get(), u"DV Camera"), S_OK);
    ASSERT_EQ(rig.graph->AddFilter(decoder.Get(), u"MyDVDecoder"), S_OK);
    ASSERT_EQ(rig.graph->AddFilter(splitter.Get(), u"MyDVSplitter"), S_OK);
    // The splitter goes in the compressor's place between camera and decoder. Its video output
    // feeds the decoder, which leaves its audio output free for the audio tee.
    ASSERT_EQ(rig.builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, camera.Get(), splitter.Get(), decoder.Get()),
              S_OK);
    // The decoded video through a Smart Tee and the split-off audio through an Infinite
    // Pin Tee, each tee feeding the multiplexer and a preview.
    ComPtr<IBaseFilter> videoTee, audioTee, preview;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, videoTee.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, audioTee.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, preview.PutVoid()),
              S_OK);
    ASSERT_EQ(rig.graph->AddFilter(videoTee.Get(), u"MySmartTee"), S_OK);
    ASSERT_EQ(rig.graph->AddFilter(audioTee.Get(), u"MyInfTee"), S_OK);
    ASSERT_EQ(rig.graph->AddFilter(preview.Get(), u"Preview"), S_OK);
    // Each tee is given as the destination, so its input is connected here and its outputs are
    // free for the calls that follow.
    ASSERT_EQ(rig.builder->RenderStream(nullptr, &MEDIATYPE_Video, decoder.Get(), nullptr, videoTee.Get()), S_OK);
    ASSERT_EQ(rig.builder->RenderStream(nullptr, &MEDIATYPE_Audio, splitter.Get(), nullptr, audioTee.Get()), S_OK);
    const std::u16string name = Utf8ToUtf16(file.Path());
    // This call creates the mux and the file writer and stores them in the rig, so it must come
    // before any stream is rendered into rig.mux.
    ASSERT_EQ(rig.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, name.c_str(), rig.mux.Put(), rig.sink.Put()), S_OK);
    ASSERT_EQ(rig.builder->RenderStream(nullptr, &MEDIATYPE_Video, videoTee.Get(), nullptr, rig.mux.Get()), S_OK);
    ASSERT_EQ(rig.builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioTee.Get(), nullptr, rig.mux.Get()), S_OK);
    // The mux has already taken one of the Smart Tee's two outputs, so the preview gets the other.
    ASSERT_EQ(rig.builder->RenderStream(nullptr, &MEDIATYPE_Video, videoTee.Get(), nullptr, preview.Get()), S_OK);
    // At 25 frames a second, 50 frames are about two seconds of video.
    rig.RunUntilDelivered(camera.Get(), 50);
    ComPtr<IAMDroppedFrames> counters;
    // The camera delivers interleaved DV, so its counters are looked up under that major type and
    // not under video. They are read after the run, when they can no longer change.
    ASSERT_EQ(rig.builder->FindInterface(nullptr, &MEDIATYPE_Interleaved, camera.Get(), IID_IAMDroppedFrames,
                                         counters.PutVoid()),
              S_OK);
    LONG delivered = 0;
    ASSERT_EQ(counters->GetNumNotDropped(&delivered), S_OK);

    EXPECT_EQ(DecodeErrors(file.Path()), "");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "width"), "360");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "height"), "288");
    EXPECT_EQ(ProbeStream(file.Path(), "v:0", "avg_frame_rate"), "25/1");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "codec_name"), "pcm_s16le");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "sample_rate"), "48000");
    EXPECT_EQ(ProbeStream(file.Path(), "a:0", "channels"), "2");
    // Every frame the camcorder delivered, its sound along with it.
    EXPECT_GT(delivered, 0);
    // An exact match: a frame lost or repeated anywhere between the camera and the file fails the
    // test.
    EXPECT_EQ(dshow::test::CountFrames(file.Path(), "v:0"), delivered);
    const double videoEnd = dshow::test::StreamEnd(file.Path(), "v:0");
    const double audioEnd = dshow::test::StreamEnd(file.Path(), "a:0");
    // A frame lasts 40 ms at 25 a second, so the two streams may end up to five frames apart.
    EXPECT_LT(std::abs(videoEnd - audioEnd), 0.2) << "video ends at " << videoEnd << " s, audio at " << audioEnd;
}

} // namespace
} // namespace capturetest
