// The capture control as a whole: a new control's values, Init with and without cameras,
// choosing devices by moniker, name and index, and reading the choice back.
#include "vcap/CaptureControlFixture.h"

#include "com/DeviceMoniker.h"

#include <cmath>
#include <limits>
#include <memory>

namespace vcaptest {
namespace {

using devicetest::ScopedEnvironment;

// Compared character for character with the box, line break and spelling included, so it can
// change only together with the control's own message.
constexpr char kNoVideoDevice[] =
    "Error 0.\r\nCan't create video capture filter - propably you havn't video capture device!";

TEST_F(CaptureControlTest, NewControlStartsWithItsConstructionValues)
{
    // Built directly, without NewControl and without Init, so every value read below is what
    // construction alone left behind.
    auto* control = new ProbedCapture(form);
    EXPECT_EQ(control->Width, 100);
    EXPECT_EQ(control->Height, 100);
    EXPECT_EQ(TColor(control->Color), clBlue);
    EXPECT_EQ(double(control->FrameRate), 0.0);
    EXPECT_EQ(control->PreallocFileSize, 1u);
    EXPECT_EQ(TDVResolution(control->DVResolution), dvrDontWorry);
    EXPECT_EQ(control->BitmapPixelFormat, pf24bit);
    EXPECT_TRUE(control->WantBitmaps && control->WantAudio && control->WantDVAudio && control->WantAudioPreview &&
                control->WantPreview && control->WantCapture);
    EXPECT_FALSE(control->UseFrameRate || control->UseTempFile || control->UseTimeLimit || control->DoPreallocFile);
    EXPECT_EQ(control->MasterStream, -1);
    EXPECT_FALSE(control->Graph || control->Builder || control->GraphBuilt);
    ASSERT_NE(control->GrabberCB, nullptr);
    EXPECT_TRUE(control->ProgressTimer->Enabled);
    EXPECT_EQ(control->ProgressTimer->Interval, 100u);
}

// The range is 1 to 50 with both ends included, and a value outside it is replaced, not clamped:
// 0.5 becomes 25 rather than 1, and 60 becomes 25 rather than 50. NaN compares false with
// everything, so a setter that only rejects "below 1 or above 50" would store it; the check has to
// accept what lies inside the range.
TEST_F(CaptureControlTest, FrameRateOutsideOneToFiftyStoresTwentyFive)
{
    cap = NewControl();
    const struct {
        double set, stored;
    } cases[] = {{0.5, 25.0}, {60.0, 25.0}, {50.5, 25.0}, {50.0, 50.0}, {1.0, 1.0}, {29.97, 29.97},
                 {std::numeric_limits<double>::quiet_NaN(), 25.0}};
    for (const auto& c : cases) {
        cap->FrameRate = c.set;
        EXPECT_EQ(double(cap->FrameRate), c.stored) << c.set;
    }
}

// CleanUp has to work before any Init, when Graph is still null. MasterStream is set by hand to 2
// so that the -1 read afterwards can only come from CleanUp.
TEST_F(CaptureControlTest, CleanUpWithoutGraphResetsTheFlags)
{
    cap = NewControl();
    cap->MasterStream = 2;
    cap->CleanUp();
    EXPECT_EQ(cap->MasterStream, -1);
    EXPECT_FALSE(cap->GraphBuilt || cap->Capturing || cap->Previewing);
}

TEST_F(CaptureControlTest, InitMakesTheGraphAndFillsTheCatalogues)
{
    cap = NewControl();
    ASSERT_TRUE(cap->Init());
    EXPECT_TRUE(cap->Graph && cap->Builder);
    EXPECT_EQ(VideoDevices.front()->DisplayName, kCamera);
    EXPECT_FALSE(AudioDevices.empty());
    EXPECT_FALSE(VideoCompressors.empty());
    EXPECT_FALSE(AudioCompressors.empty());
    EXPECT_TRUE(dialogs.Requests().empty());
}

// False from Init speaks of the missing camera, not of a graph that failed: Graph, Builder and the
// other catalogues are there all the same. A caller that takes false for "nothing was made" would
// be wrong.
TEST_F(CaptureControlTest, InitWithoutVideoDeviceIsFalseYetMakesTheGraph)
{
    // Has to be in place before Init, which enumerates the devices; the old setting returns when
    // the test ends.
    ScopedEnvironment onlyMicrophone("VIRTUAL_CAPTURE_DEVICES", "microphone");
    cap = NewControl();
    EXPECT_FALSE(cap->Init());
    EXPECT_TRUE(cap->Graph && cap->Builder);
    EXPECT_TRUE(VideoDevices.empty());
    ASSERT_EQ(AudioDevices.size(), 1u);
    EXPECT_EQ(AudioDevices.front()->DisplayName, "Virtual Microphone");
    EXPECT_FALSE(VideoCompressors.empty());
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(CaptureControlTest, InitWithoutAFilterGraphIsFalseWithoutABox)
{
    // Overriding the class with null makes creating the filter graph fail. This is the other
    // reason for a false Init, and the null Graph tells it from a missing camera.
    com::ScopedClassOverride noGraph(CLSID_FilterGraph, nullptr);
    cap = NewControl();
    EXPECT_FALSE(cap->Init());
    EXPECT_FALSE(cap->Graph);
    EXPECT_TRUE(dialogs.Requests().empty());
}

// Two devices with the same name stay distinguishable because the second gets " (2)" while the
// first keeps the bare name. The suffixed name must lead to index 1 and be read back in the same
// form, otherwise a saved choice would open the wrong camera.
TEST_F(CaptureControlTest, CamerasOfOneNameAreNumberedAndChosenByName)
{
    ScopedEnvironment twoCameras("VIRTUAL_CAPTURE_DEVICES", "camera,camera");
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    ASSERT_TRUE(cap->Init());
    // False reads the catalogue that Init filled; true would enumerate again and replace its
    // monikers. The caller owns the returned list.
    std::unique_ptr<TStringList> names(GetVideoDevicesList(false));
    ASSERT_EQ(names->Count, 2);
    EXPECT_EQ(names->Strings[0], kCamera);
    EXPECT_EQ(names->Strings[1], std::string(kCamera) + " (2)");

    cap->ChooseDevices(std::string(kCamera) + " (2)", "", false);
    EXPECT_EQ(cap->GetVCapSourceIdx(), 1);
    EXPECT_EQ(cap->GetVCapSource(), std::string(kCamera) + " (2)");
    EXPECT_TRUE(cap->Previewing);
}

// The moniker, name and index forms all have to resolve to the same device before the comparison
// with the current choice. "No audio" is written three ways, as a null moniker, an empty string
// and -1, and these must count as equal too, or the second and third calls would rebuild the
// preview and raise the counts above 1.
TEST_F(CaptureControlTest, ChoosingTheSameDevicesAgainDoesNothingUnlessForced)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    int changes = 0, previews = 0;
    cap->OnChangeDevice = [&](TObject* sender) {
        EXPECT_EQ(sender, cap);
        ++changes;
    };
    cap->OnStartPreview = [&](TObject*) { ++previews; };
    ASSERT_TRUE(cap->Init());
    const ComPtr<IMoniker> camera = VideoDevices.front()->Moniker;

    cap->ChooseDevices(camera, nullptr, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(previews, 1);

    cap->ChooseDevices(std::string(kCamera), std::string(), false);
    cap->ChooseDevices(0, -1, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(previews, 1);

    cap->ChooseDevices(0, -1, true);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(previews, 2) << "torn down and rebuilt";
    EXPECT_TRUE(cap->Previewing);
    EXPECT_TRUE(dialogs.Requests().empty());
}

// Tries the two indices just outside the valid range, -1 and size(). With force set, the old graph
// is torn down first, so the failed choice leaves no graph at all, only the error box. The handler
// throws each time, and the count of 2 shows that it ran and that ChooseDevices swallowed the
// exception.
TEST_F(CaptureControlTest, AnIndexOutsideTheCatalogueChoosesNoDevice)
{
    cap = NewControl();
    int changes = 0;
    cap->OnChangeDevice = [&](TObject*) {
        ++changes;
        throw Exception("a handler's exception goes no further");
    };
    ASSERT_TRUE(cap->Init());
    for (int index : {-1, static_cast<int>(VideoDevices.size())}) {
        ExpectErrorBoxes(1);
        cap->ChooseDevices(index, index, true);
        EXPECT_FALSE(cap->Graph);
        EXPECT_EQ(cap->GetVCapSourceIdx(), -1);
        EXPECT_EQ(cap->GetVCapSource(), "");
    }
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ErrorBoxes(), (std::vector<std::string>{kNoVideoDevice, kNoVideoDevice}));
}

// WantCapture keeps its default of true here, hence the file name. Index 0 with -1 and the first
// name with "" are the same choice, so the second call fires nothing and the count stays 1.
TEST_F(CaptureControlTest, ChoosingCompressorsRebuildsAndFiresItsEvent)
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->CaptureFileName = "/tmp/vcap-compressors.avi";
    int changes = 0;
    cap->OnChangeCompressor = [&](TObject*) { ++changes; };
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(cap->Previewing);

    cap->ChooseCompressors(0, -1, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(cap->GetVCompDeviceIdx(), 0);
    EXPECT_EQ(cap->GetVCompDevice(), VideoCompressors.front()->DisplayName);
    EXPECT_TRUE(cap->VCompFilter);
    EXPECT_TRUE(cap->Previewing);
    cap->ChooseCompressors(VideoCompressors.front()->DisplayName, "", false);
    EXPECT_EQ(changes, 1);
}

// A choice is looked up by its moniker object, not by its name. After a fresh enumeration the same
// camera has a new moniker, so the getters answer -1 and "", and choosing index 0 counts as a
// change even without force.
TEST_F(CaptureControlTest, AChoiceFromAnEarlierEnumerationIsNotFoundButStillWorks)
{
    PreviewTestCamera();
    delete GetVideoDevicesList(true);
    EXPECT_EQ(cap->GetVCapSourceIdx(), -1);
    EXPECT_EQ(cap->GetVCapSource(), "");
    cap->ChooseDevices(0, -1, false); // a new moniker object: rebuilt from it
    EXPECT_TRUE(cap->Previewing);
    EXPECT_EQ(cap->GetVCapSourceIdx(), 0);
}

TEST_F(CaptureControlTest, AGetterRefreshesItsCatalogueOnceWhenTheChoiceIsMissing)
{
    PreviewTestCamera();
    ClearAllCatalogues(); // as destroying another control would
    // The refreshed catalogue holds new monikers, so the choice is still not found.
    EXPECT_EQ(cap->GetVCapSourceIdx(), -1);
    EXPECT_FALSE(VideoDevices.empty());
    // Emptied a second time to show that a getter refills only its own catalogue: asking for the
    // audio source leaves the video list empty.
    ClearAllCatalogues();
    EXPECT_EQ(cap->GetACapSource(), "");
    EXPECT_FALSE(AudioDevices.empty());
    EXPECT_TRUE(VideoDevices.empty());
}

// The catalogues are shared by all controls, and destroying one clears them while the others live
// on. Don't hold an index or a reference into them across a control's destruction.
TEST_F(CaptureControlTest, DestroyingOneControlEmptiesTheCataloguesOfAll)
{
    cap = NewControl();
    ASSERT_TRUE(cap->Init());
    auto* other = NewControl();
    ASSERT_TRUE(other->Init());
    delete other;
    EXPECT_TRUE(VideoDevices.empty() && AudioDevices.empty() && VideoCompressors.empty() && AudioCompressors.empty());
}

TEST_F(CaptureControlTest, RegisterMakesTheControlKnownToFormLayouts)
{
    Register();
    // Made from the class name alone and without an owner, so the unique_ptr has to delete it.
    std::unique_ptr<TComponent> made(vcl::CreateComponent("TVideoCapture", nullptr));
    EXPECT_NE(dynamic_cast<TVideoCapture*>(made.get()), nullptr);
}

} // namespace
} // namespace vcaptest
