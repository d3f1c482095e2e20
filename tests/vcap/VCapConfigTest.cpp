// Saving a control's set-up into a configuration and restoring another control from it:
// devices, modes, flags, file names and the video compressor's own settings, the last
// proved by the key frames of a file the restored control captures.
#include "vcap/CaptureControlFixture.h"

#include "dshow/avi/MediaProbe.h"
#include "vcap/GraphConfig.h"

#include <algorithm>
#include <sstream>

namespace vcaptest {
namespace {

using dshow::test::RunCommand;
using dshow::test::ScratchFile;

// Used both to choose the compressor and to compare with the saved name, so it must be the exact
// name under which the compressor is listed.
constexpr char kMpeg4[] = "MPEG-4 Video Compressor";

// Positions of the key frames among the file's video frames.
std::vector<int> KeyFrames(const std::string& path)
{
    // The format options make ffprobe print one bare value for each video frame, 1 for a key frame
    // and 0 for others, so the line number is the frame number.
    const auto result = RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " +
                                   dshow::test::Quote(path));
    std::vector<int> keys;
    std::istringstream lines(result.output);
    std::string line;
    // The index advances on every line, not only on key frames. Output of 1, 0, 0, 1 therefore
    // gives positions 0 and 3.
    for (int index = 0; std::getline(lines, line); ++index)
        if (line == "1")
            keys.push_back(index);
    return keys;
}

class CaptureConfiguration : public CaptureControlTest {
protected:
    // Both files belong to the fixture because the restored control must use the same paths as the
    // saved one.
    ScratchFile capture{"vcap-config-capture.avi"};
    ScratchFile temporary{"vcap-config-temp.avi"};
};

TEST_F(CaptureConfiguration, ARestoredControlRepeatsTheSavedOne)
{
    cap = NewControl();
    cap->CaptureFileName = capture.Path();
    cap->TempCaptureFileName = temporary.Path();
    cap->WantAudioPreview = false;
    cap->BitmapPixelFormat = pf32bit;
    cap->PreallocFileSize = 7;
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, kMicrophone, false);
    cap->ChooseCompressors(kMpeg4, "", false);
    ASSERT_TRUE(cap->VfwCompressDialogs);
    const std::uint8_t state[] = {1, 90, 7, 0}; // version 1, quality 90, a key frame every 7 frames
    // SetState takes a pointer to non-const data, hence the cast. The settings go straight to the
    // compressor, without passing through a dialog.
    ASSERT_EQ(cap->VfwCompressDialogs->SetState(const_cast<std::uint8_t*>(state), sizeof state), S_OK);
    // Braces zero the fields not set below, so the later comparison with the restored mode does
    // not read indeterminate values.
    TVCapMode small{};
    small.MediaSubType = MEDIASUBTYPE_RGB24;
    small.Width = 320;
    small.Height = 240;
    small.Bits = 24;
    ASSERT_TRUE(cap->SetVCapMode(small));
    // The last mode offered is taken, which needs a list with at least one entry. With three modes
    // this is index 2.
    ASSERT_TRUE(cap->SetACapMode(cap->GetACapModes(cap->GetACapModeCount() - 1)));
    ASSERT_TRUE(cap->StartPreview());

    TGraphConfig saved;
    cap->SaveGraph(&saved);
    EXPECT_EQ(saved.VCapSource, kCamera);
    EXPECT_EQ(saved.ACapSource, kMicrophone);
    EXPECT_EQ(saved.VComp, kMpeg4);
    EXPECT_EQ(saved.AComp, "");
    // The length is given explicitly because the state ends in a zero byte. Read as a C string it
    // would come out as three bytes instead of four.
    EXPECT_EQ(saved.VCompState, std::string(reinterpret_cast<const char*>(state), sizeof state));
    EXPECT_EQ(GetModeString(saved.VCapMode), "320x240x24b (RGB24)");
    EXPECT_FALSE(saved.WantAudioPreview);
    EXPECT_EQ(saved.PixelFormat, pf32bit);
    EXPECT_EQ(saved.PreallocFileSize, 7u);
    EXPECT_EQ(saved.CaptureFileName, capture.Path());
    // Copied before the control is deleted, since the restored control is compared with it further
    // down.
    const TACapMode audio = cap->GetACapMode();
    delete cap;

    // Through the text form, as a user of the control would keep it.
    TGraphConfig read;
    read.RestoreGraph(saved.SaveGraph());
    // Two configurations are compared through their text, so a field lost or altered in reading
    // would show up here.
    EXPECT_EQ(read.SaveGraph(), saved.SaveGraph());

    cap = NewControl();
    int deviceChanges = 0, compressorChanges = 0;
    cap->OnChangeDevice = [&](TObject*) { ++deviceChanges; };
    cap->OnChangeCompressor = [&](TObject*) {
        EXPECT_EQ(deviceChanges, 1) << "devices first";
        ++compressorChanges;
    };
    // The new control gets no Init, names or devices from the test. RestoreGraph alone has to
    // bring it to a running preview.
    cap->RestoreGraph(&read);
    EXPECT_EQ(deviceChanges, 1);
    EXPECT_EQ(compressorChanges, 1);
    ASSERT_TRUE(cap->Previewing);
    EXPECT_EQ(cap->GetVCapSource(), kCamera);
    EXPECT_EQ(cap->GetACapSource(), kMicrophone);
    EXPECT_EQ(cap->GetVCompDevice(), kMpeg4);
    EXPECT_TRUE(IsEqualModes(cap->GetVCapMode(), small));
    EXPECT_TRUE(IsEqualModes(cap->GetACapMode(), audio));
    EXPECT_EQ(cap->BitmapPixelFormat, pf32bit);
    EXPECT_FALSE(cap->WantAudioPreview);
    EXPECT_EQ(std::string(cap->CaptureFileName), capture.Path());
    EXPECT_EQ(std::string(cap->TempCaptureFileName), temporary.Path());

    TGraphConfig again;
    cap->SaveGraph(&again);
    // Saving the restored control must give the same text as the first save, which also covers
    // settings not checked one by one above.
    EXPECT_EQ(again.SaveGraph(), saved.SaveGraph());

    // The compressor's settings are in force: a key frame at least every 7 frames (the
    // default is 30; frames a busy machine skipped start one sooner).
    ASSERT_TRUE(cap->StartCapture(false));
    // The result is not checked here because a capture that is too short fails the key frame count
    // below. Thirty frames with a key frame every 7 have them at 0, 7, 14, 21 and 28, so asking
    // for four leaves one to spare.
    Pump([&] { return cap->FramesCaptured >= 30; });
    ASSERT_TRUE(cap->StopCapture());
    const std::vector<int> keys = KeyFrames(capture.Path());
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys.front(), 0);
    // Starts at 1 because each key frame is compared with the one before it. Smaller gaps are
    // allowed, larger ones are not.
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 7);
    EXPECT_EQ(dshow::test::DecodeErrors(capture.Path()), "");
}

TEST_F(CaptureConfiguration, ANameThatMatchesNoDeviceLeavesNoGraphAndStillFiresBothEvents)
{
    cap = NewControl();
    int deviceChanges = 0, compressorChanges = 0;
    cap->OnChangeDevice = [&](TObject*) { ++deviceChanges; };
    cap->OnChangeCompressor = [&](TObject*) { ++compressorChanges; };
    TGraphConfig config;
    config.VCapSource = "No Such Camera";
    config.WantPreview = true;
    // Announces the one error box that the unknown camera name brings up, and has to come before
    // RestoreGraph.
    ExpectErrorBoxes(1);
    cap->RestoreGraph(&config);
    EXPECT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_FALSE(cap->Graph);
    EXPECT_FALSE(cap->Previewing);
    // Both events fire even though nothing was built, so a program that refreshes its display from
    // them is told about the failed restore too.
    EXPECT_EQ(deviceChanges, 1);
    EXPECT_EQ(compressorChanges, 1);
}

TEST_F(CaptureConfiguration, EmptyFileNamesKeepTheControlsNames)
{
    cap = NewControl();
    cap->CaptureFileName = capture.Path();
    cap->TempCaptureFileName = temporary.Path();
    TGraphConfig config;
    config.VCapSource = kCamera;
    // Cleared explicitly, so the test does not depend on the names a new configuration starts
    // with.
    config.CaptureFileName.clear();
    config.TempCaptureFileName.clear();
    cap->RestoreGraph(&config);
    EXPECT_EQ(std::string(cap->CaptureFileName), capture.Path());
    EXPECT_EQ(std::string(cap->TempCaptureFileName), temporary.Path());
}

TEST_F(CaptureConfiguration, NothingHappensWithoutAConfiguration)
{
    cap = NewControl();
    int changes = 0;
    cap->OnChangeDevice = [&](TObject*) { ++changes; };
    // A null configuration is accepted in both directions. Restoring from it fires no device
    // event.
    cap->RestoreGraph(nullptr);
    cap->SaveGraph(nullptr);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace vcaptest
