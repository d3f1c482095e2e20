// Capture modes on the control with the virtual devices: every mode of the test camera
// set and read back, and grabbed at its size; audio modes; a DV source's four decoding
// sizes; the master stream.
#include "vcap/CaptureControlFixture.h"

#include "vcap/GraphConfig.h"

#include <cstdio>
#include <functional>

namespace vcaptest {
namespace {

// Counts the control's events, which lets a test tell a mode change that tore the preview down
// from a call that changed nothing.
class CaptureModes : public CaptureControlTest {
protected:
    // The camera (and optionally the microphone) previewing without a capture branch.
    void Preview(const std::string& camera, const std::string& microphone = "")
    {
        // The handlers are attached before Init and ChooseDevices, so the events of the first
        // preview are seen as well. An empty microphone name both switches audio off and is passed
        // on as "no device".
        cap = NewControl();
        cap->WantAudio = !microphone.empty();
        cap->WantCapture = false;
        cap->OnChangeVCapMode = [this](TObject*) { ++videoModeChanges; };
        cap->OnChangeACapMode = [this](TObject*) { ++audioModeChanges; };
        cap->OnStartPreview = [this](TObject*) { ++previewStarts; };
        cap->OnStopPreview = [this](TObject*) { ++previewStops; };
        cap->OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) { grabbed = {bitmap->Width, bitmap->Height}; };
        ASSERT_TRUE(cap->Init());
        cap->ChooseDevices(camera, microphone, false);
        ASSERT_TRUE(cap->Previewing);
    }

    // The size of the next grabbed bitmap.
    std::pair<int, int> NextGrabbedSize()
    {
        // 0x0 marks "nothing grabbed yet". If CaptureFrame refuses or no bitmap comes before Pump
        // gives up, the caller gets 0x0 and its comparison fails, instead of passing on the size
        // of an earlier bitmap.
        grabbed = {0, 0};
        if (!cap->CaptureFrame())
            return grabbed;
        Pump([&] { return grabbed.first != 0; });
        return grabbed;
    }

    int videoModeChanges = 0, audioModeChanges = 0, previewStarts = 0, previewStops = 0;
    std::pair<int, int> grabbed{0, 0};
};

// For each mode the order is set, read back, start the preview, grab. Setting leaves the graph
// torn down, so the index must be readable without a built graph, and StartPreview has to rebuild
// it before a frame can arrive. Each successful set fires one change event, so the total equals
// the number of modes.
TEST_F(CaptureModes, EveryVideoModeIsSetByIndexAndGrabbedAtItsSize)
{
    Preview("Virtual Test Camera");
    const int count = cap->GetVCapModeCount();
    ASSERT_GE(count, 36);
    for (int i = 0; i < count; ++i) {
        const TVCapMode offered = cap->GetVCapModes(i);
        ASSERT_TRUE(cap->SetVCapMode(i)) << i;
        EXPECT_FALSE(cap->GraphBuilt) << "setting a mode tears the graph down";
        EXPECT_EQ(cap->GetVCapModeIdx(), i) << GetModeString(offered);
        EXPECT_TRUE(IsEqualModes(cap->GetVCapMode(), offered));
        EXPECT_GT(offered.FrameRate, 0.0);
        EXPECT_LE(offered.MinFrameRate, offered.FrameRate);
        EXPECT_GE(offered.MaxFrameRate, offered.FrameRate);
        ASSERT_TRUE(cap->StartPreview());
        EXPECT_EQ(NextGrabbedSize(), std::make_pair(offered.Width, offered.Height)) << GetModeString(offered);
    }
    EXPECT_EQ(videoModeChanges, count);
}

// A mode is matched by the fields left in place; frame rates and media type are cleared to prove
// that they don't matter. The preview isn't restarted between rounds, so modes can be listed and
// set while the graph is down.
TEST_F(CaptureModes, EveryVideoModeIsSetByValue)
{
    Preview("Virtual Test Camera");
    const int count = cap->GetVCapModeCount();
    for (int i = count - 1; i >= 0; --i) {
        TVCapMode wanted = cap->GetVCapModes(i);
        wanted.FrameRate = wanted.MinFrameRate = wanted.MaxFrameRate = 0; // not compared
        wanted.MediaType = {};
        ASSERT_TRUE(cap->SetVCapMode(wanted)) << GetModeString(wanted);
        EXPECT_EQ(cap->GetVCapModeIdx(), i);
    }
}

// Asking by value for the mode already in use succeeds at once: no stop, no event, and the preview
// runs on.
TEST_F(CaptureModes, TheCurrentModeIsKeptWithoutATeardown)
{
    Preview("Virtual Test Camera");
    EXPECT_TRUE(cap->SetVCapMode(cap->GetVCapMode()));
    EXPECT_TRUE(cap->Previewing);
    EXPECT_EQ(videoModeChanges, 0);
    EXPECT_EQ(previewStops, 0);
}

// The teardown comes before the index is found to be invalid. A false result therefore still costs
// the caller the preview, which it has to start again, though the mode itself stays as it was and
// no event fires.
TEST_F(CaptureModes, AnIndexOutsideTheModesStopsThePreviewAndSetsNothing)
{
    Preview("Virtual Test Camera");
    const int before = cap->GetVCapModeIdx();
    EXPECT_FALSE(cap->SetVCapMode(-1));
    EXPECT_FALSE(cap->Previewing);
    EXPECT_FALSE(cap->GraphBuilt);
    EXPECT_EQ(cap->GetVCapModeIdx(), before);
    EXPECT_EQ(videoModeChanges, 0);
}

// Unlike a video mode, an audio mode is set with the preview restarted by the call itself: each
// set stops it once and has it running again on return.
TEST_F(CaptureModes, AudioModesAreSetAroundAStoppedPreview)
{
    Preview("Virtual Test Camera", "Virtual Microphone");
    const int count = cap->GetACapModeCount();
    ASSERT_GT(count, 1);
    for (int i = 0; i < count; ++i) {
        const TACapMode offered = cap->GetACapModes(i);
        EXPECT_EQ(offered.MediaSubType, MEDIASUBTYPE_PCM);
        ASSERT_TRUE(cap->SetACapMode(i)) << GetModeString(offered);
        EXPECT_EQ(cap->GetACapModeIdx(), i);
        EXPECT_TRUE(cap->Previewing);
    }
    EXPECT_EQ(audioModeChanges, count);
    EXPECT_EQ(previewStops, count);

    // Beyond the count: nothing stops, the preview is asked to start again (and already runs).
    EXPECT_FALSE(cap->SetACapMode(count));
    EXPECT_EQ(previewStops, count);
    EXPECT_TRUE(cap->Previewing);
    EXPECT_EQ(audioModeChanges, count);
}

// While capturing, a set by index is refused, but a set by value to the current mode returns true,
// as it needs no change. Neither one may interrupt the capture.
TEST_F(CaptureModes, ModesAreRefusedWhileCapturing)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->CaptureFileName = "/tmp/vcap-modes-capturing.avi";
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(cap->StartCapture(false));
    EXPECT_FALSE(cap->SetVCapMode(0));
    EXPECT_TRUE(cap->SetVCapMode(cap->GetVCapMode()));
    EXPECT_TRUE(cap->Capturing);
    cap->StopCapture();
    std::remove("/tmp/vcap-modes-capturing.avi");
}

// Init is never called, so the current mode reads as all zeros, printed "0x0x0b" for width, height
// and bits. Setting an all-zero mode by value equals that and succeeds as "already set"; a width
// of 320 differs, needs a filter and fails.
TEST_F(CaptureModes, AControlWithoutFiltersHasNoModes)
{
    cap = NewControl();
    EXPECT_EQ(cap->GetVCapModeCount(), 0);
    EXPECT_EQ(cap->GetACapModeCount(), 0);
    EXPECT_EQ(GetModeString(cap->GetVCapMode()), "0x0x0b");
    EXPECT_EQ(cap->GetVCapModeIdx(), -1);
    EXPECT_FALSE(cap->SetVCapMode(0));
    EXPECT_TRUE(cap->SetVCapMode(TVCapMode{}));
    TVCapMode other{};
    other.Width = 320;
    EXPECT_FALSE(cap->SetVCapMode(other));
}

TEST_F(CaptureModes, ADvSourceOffersItsFourDecodingSizes)
{
    Preview("Virtual DV Camera");
    ASSERT_TRUE(cap->DVDecoder);
    EXPECT_EQ(cap->GetVCapModeCount(), 4);
    const TVCapMode half = cap->GetVCapModes(1);
    EXPECT_EQ(GetModeString(half), "360x288x24b");
    EXPECT_EQ(half.MediaSubType, GUID{});
    EXPECT_EQ(GetModeString(cap->GetVCapModes(4)), "0x0x0b");

    // With a DV source, false does not mean that nothing happened: index 2 is stored as dvrQuater
    // and the graph is torn down, but no change event fires. The new size, 180x144, shows once
    // StartPreview has rebuilt the graph.
    EXPECT_FALSE(cap->SetVCapMode(2));
    EXPECT_FALSE(cap->GraphBuilt);
    EXPECT_EQ(TDVResolution(cap->DVResolution), dvrQuater);
    EXPECT_EQ(videoModeChanges, 0);
    ASSERT_TRUE(cap->StartPreview());
    EXPECT_EQ(GetModeString(cap->GetVCapMode()), "180x144x24b");
    EXPECT_EQ(NextGrabbedSize(), std::make_pair(180, 144));
}

TEST_F(CaptureModes, TheDvResolutionIsHandedToTheDecoder)
{
    Preview("Virtual DV Camera");
    // Holding its own reference keeps the decoder alive through the teardown below, so it can be
    // asked afterwards. It has the new code as soon as the property is assigned, before the
    // preview restarts.
    ComPtr<IIPDVDec> decoder = cap->DVDecoder.As<IIPDVDec>();
    ASSERT_TRUE(decoder);
    int before = 0;
    ASSERT_EQ(decoder->get_IPDisplay(&before), S_OK);
    cap->DVResolution = dvrDontWorry; // only stored
    EXPECT_TRUE(cap->GraphBuilt);

    cap->DVResolution = dvrHalf;
    EXPECT_FALSE(cap->GraphBuilt);
    int code = 0;
    ASSERT_EQ(decoder->get_IPDisplay(&code), S_OK);
    EXPECT_EQ(code, DVRESOLUTION_HALF);
    ASSERT_TRUE(cap->StartPreview());
    EXPECT_EQ(NextGrabbedSize(), std::make_pair(360, 288));
}

TEST_F(CaptureModes, ADvResolutionOutsideItsValuesStandsForTheFullSize)
{
    Preview("Virtual DV Camera");
    // Set from code, or restored from a configuration that code filled.
    using Setter = std::function<void(TDVResolution)>;
    const Setter fromCode = [this](TDVResolution value) { cap->DVResolution = value; };
    const Setter fromConfiguration = [this](TDVResolution value) {
        // Filled from the running control first, so that the restore differs from the present
        // state only in the two fields changed below.
        TGraphConfig config;
        cap->SaveGraph(&config);
        config.VCapMode = {}; // a stored DV mode would choose the size itself
        config.DVResolution = value;
        cap->RestoreGraph(&config);
    };
    for (const Setter& set : {fromCode, fromConfiguration}) {
        // Each round starts from dvrHalf. Without that, a full size left by the round before would
        // hide a value that was simply ignored.
        for (int value : {5, 255}) {
            set(dvrHalf);
            set(static_cast<TDVResolution>(value));
            EXPECT_EQ(TDVResolution(cap->DVResolution), dvrFull) << value;
            ASSERT_TRUE(cap->StartPreview());
            EXPECT_EQ(GetModeString(cap->GetVCapMode()), "720x576x24b") << value;
        }
    }
}

// Preview builds no capture branch and so no multiplexer. The failure is reported in a box and
// MasterStream keeps -1 instead of the refused 1.
TEST_F(CaptureModes, TheMasterStreamNeedsAMultiplexer)
{
    Preview("Virtual Test Camera");
    ExpectErrorBoxes(1);
    cap->SetMasterStream(1);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"SetMasterStream failed!"});
    EXPECT_EQ(cap->MasterStream, -1);
}

TEST_F(CaptureModes, TheMasterStreamIsHandedToTheMultiplexer)
{
    cap = NewControl();
    cap->CaptureFileName = "/tmp/vcap-master.avi";
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices("Virtual Test Camera", "Virtual Microphone", false);
    // WantAudio and WantCapture keep their default of true, which is what puts a multiplexer into
    // this graph.
    ASSERT_TRUE(cap->AviMuxConfig);
    cap->SetMasterStream(1);
    EXPECT_EQ(cap->MasterStream, 1);
    LONG master = -1;
    ASSERT_EQ(cap->AviMuxConfig->GetMasterStream(&master), S_OK);
    EXPECT_EQ(master, 1);
    // A rebuild hands it over again.
    cap->ChooseDevices("Virtual Test Camera", "Virtual Microphone", true);
    ASSERT_EQ(cap->AviMuxConfig->GetMasterStream(&master), S_OK);
    EXPECT_EQ(master, 1);
}

} // namespace
} // namespace vcaptest
