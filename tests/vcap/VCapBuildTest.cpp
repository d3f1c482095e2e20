// Filter setup and graph building on the real graph with the virtual devices; failures
// forced through the class table. Every error box is scripted and checked.
#include "vcap/CaptureControlFixture.h"

#include "com/DeviceMoniker.h"
#include "com/OleAuto.h"
#include "dshow/avi/MediaProbe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vcaptest {
namespace {

using dshow::test::ScratchFile;


bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A device whose filter cannot be made.
ComPtr<IMoniker> BrokenDevice()
{
    com::ObjectMoniker::Description device;
    device.displayName = u"@device:broken";
    device.properties[u"FriendlyName"] = u"Broken";
    // The device has a name and can be listed and chosen like others; it fails only when its
    // filter is asked for.
    device.factory = [](REFIID, void** ppv) {
        *ppv = nullptr;
        return E_FAIL;
    };
    return ComPtr<IMoniker>(new com::ObjectMoniker(std::move(device)));
}

GUID CurrentSubtype(IAMStreamConfig* config)
{
    AM_MEDIA_TYPE* format = nullptr;
    EXPECT_EQ(config->GetFormat(&format), S_OK);
    // The subtype is copied out before the format is freed. If no format came back, the result is
    // an all-zero GUID.
    const GUID subtype = format ? format->subtype : GUID{};
    DeleteMediaType(format);
    return subtype;
}

REFERENCE_TIME CurrentFrameInterval(IAMStreamConfig* config)
{
    AM_MEDIA_TYPE* format = nullptr;
    EXPECT_EQ(config->GetFormat(&format), S_OK);
    // The -1 stands for a format without a video info header and cannot be mistaken for a real
    // interval, which counts units of 100 ns.
    REFERENCE_TIME interval = -1;
    if (format && format->formattype == FORMAT_VideoInfo)
        interval = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat)->AvgTimePerFrame;
    DeleteMediaType(format);
    return interval;
}

class CaptureGraphBuilding : public CaptureControlTest {
protected:
    // Init with capture into a scratch file, audio off; the devices are chosen by the test.
    void NewCaptureControl()
    {
        cap = NewControl();
        cap->WantAudio = false;
        cap->CaptureFileName = file.Path();
        ASSERT_TRUE(cap->Init());
    }

    ScratchFile file{"vcap-build.avi"};
};

TEST_F(CaptureGraphBuilding, BuildsTheNamedFiltersOfEachBranch)
{
    NewCaptureControl();
    // Audio has to be wanted before the devices are chosen, or the build would have no reason to
    // add MyInfTee.
    cap->WantAudio = true;
    int previewed = 0;
    cap->OnFrameRendered = [&](TObject*) { ++previewed; };
    cap->ChooseDevices(kCamera, kMicrophone, false);
    ASSERT_TRUE(cap->GraphBuilt);
    const std::vector<std::string> names = FilterNames();
    for (const char* name : {"MySmartTee", "MyInfTee", "MyNullRenderer", "MyBitmapGrabber"})
        EXPECT_TRUE(Holds(names, name)) << name;
    EXPECT_TRUE(cap->Mux && cap->FileSink && cap->AviMuxConfig && cap->MediaEvent && cap->VideoWindow &&
                cap->SampleGrabber);
    EXPECT_EQ(Utf16ToUtf8(cap->GraphFileName), file.Path());
    EXPECT_TRUE(cap->Previewing);
    EXPECT_TRUE(dialogs.Requests().empty());
    // The preview does not write the capture file.
    ASSERT_TRUE(Pump([&] { return previewed >= 10; }));
    EXPECT_FALSE(std::filesystem::exists(file.Path()));
}

TEST_F(CaptureGraphBuilding, BuildingTwiceAddsNothing)
{
    NewCaptureControl();
    cap->ChooseDevices(kCamera, "", false);
    const std::vector<std::string> before = FilterNames();
    // On a graph that is already built, BuildGraph returns true at once as far as the filters
    // show: none is added or doubled.
    EXPECT_TRUE(cap->BuildGraph());
    EXPECT_EQ(FilterNames(), before);
}

TEST_F(CaptureGraphBuilding, TearingDownKeepsTheCaptureFiltersAndRebuildsFromThem)
{
    NewCaptureControl();
    cap->WantAudio = true;
    cap->ChooseDevices(kCamera, kMicrophone, false);
    cap->TearDownGraph();
    EXPECT_FALSE(cap->GraphBuilt || cap->Previewing || cap->Mux || cap->SampleGrabber || cap->VideoWindow);
    const std::vector<std::string> left = FilterNames();
    EXPECT_FALSE(Holds(left, "MySmartTee") || Holds(left, "MyInfTee") || Holds(left, "MyBitmapGrabber"));
    // The capture filters outlive the teardown, so the devices need not be chosen again.
    EXPECT_TRUE(cap->VCapFilter && cap->ACapFilter);
    // No graph is built at this point, so StartPreview has to build one itself; the tee is back
    // afterwards.
    ASSERT_TRUE(cap->StartPreview());
    EXPECT_TRUE(Holds(FilterNames(), "MySmartTee"));
}

TEST_F(CaptureGraphBuilding, EarlyReturnsShowNothingAndChangeNothing)
{
    cap = NewControl();
    EXPECT_FALSE(cap->BuildGraph()); // no graph yet
    ASSERT_TRUE(cap->Init());
    EXPECT_FALSE(cap->BuildGraph()); // no capture filter yet
    cap->WantCapture = false;
    cap->ChooseDevices(kCamera, "", false); // audio wanted, no audio device chosen
    EXPECT_FALSE(cap->GraphBuilt);
    // Just one filter is there. A build that had gone on would have added MySmartTee and more.
    EXPECT_EQ(FilterNames().size(), 1u);
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(CaptureGraphBuilding, AnAudioDeviceThatCannotBeMadeLeavesTheVideoOnly)
{
    NewCaptureControl();
    cap->WantAudio = true;
    // The expected box is scripted before the call that shows it.
    ExpectErrorBoxes(1);
    cap->ChooseDevices(FindMonikerByName(VideoDevices, kCamera), BrokenDevice(), false);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Can't create audio capture filter!"});
    EXPECT_TRUE(cap->VCapFilter);
    EXPECT_FALSE(cap->ACapFilter || cap->AStreamConfig);
    // The video filter alone would do for a build without audio; it is the audio wish that stops
    // this one.
    EXPECT_FALSE(cap->GraphBuilt); // audio is wanted and there is none
}

TEST_F(CaptureGraphBuilding, CompressorsAreBoundOnlyForCapture)
{
    NewCaptureControl();
    cap->WantAudio = true;
    ExpectErrorBoxes(1); // chosen before any device: no video capture filter yet
    // The box does not undo the choice: the compressors picked here are bound once the devices are
    // chosen below.
    cap->ChooseCompressors(0, 0, false);
    // Drops the box just shown, so that it does not mix with what the next step may show.
    dialogs.Clear();
    cap->ChooseDevices(kCamera, kMicrophone, false);
    ASSERT_TRUE(cap->GraphBuilt);
    EXPECT_TRUE(cap->VCompFilter && cap->ACompFilter);
    // While compressing, the audio stream configuration belongs to the compressor and no longer to
    // the microphone, so its format is not PCM.
    EXPECT_NE(CurrentSubtype(cap->AStreamConfig.Get()), MEDIASUBTYPE_PCM); // the compressor's output

    // The compressors stay chosen but have no use without capture, so the rebuild must leave them
    // out and take the microphone's own stream configuration again.
    cap->WantCapture = false;
    cap->ChooseDevices(kCamera, kMicrophone, true);
    ASSERT_TRUE(cap->GraphBuilt);
    EXPECT_FALSE(cap->VCompFilter || cap->ACompFilter || cap->VfwCompressDialogs);
    EXPECT_EQ(CurrentSubtype(cap->AStreamConfig.Get()), MEDIASUBTYPE_PCM); // the microphone's own
    EXPECT_FALSE(Holds(FilterNames(), "MyNullRenderer"));
}

TEST_F(CaptureGraphBuilding, ACaptureNeedsAFileName)
{
    NewCaptureControl();
    cap->UseTempFile = true; // and no temporary file name
    // With capture off the missing name does not matter, so the devices can be chosen without a
    // box. Capture is turned on again after the teardown, to make the build itself meet the
    // missing name.
    cap->WantCapture = false;
    cap->ChooseDevices(kCamera, "", false);
    cap->TearDownGraph();
    const std::vector<std::string> before = FilterNames();
    cap->WantCapture = true;
    ExpectErrorBoxes(1);
    EXPECT_FALSE(cap->BuildGraph());
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Capture filename required!"});
    // The same filters as before show that the name is checked before anything is added to the
    // graph.
    EXPECT_EQ(FilterNames(), before);
}

TEST_F(CaptureGraphBuilding, ABuildForPreviewKeepsTheLastCaptureFile)
{
    // The temporary stream closes at the end of the statement, so the 18 bytes are on disk before
    // the control starts.
    std::ofstream(file.Path()) << "an earlier capture";
    NewCaptureControl();
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(cap->Previewing);
    cap->ChooseDevices(kCamera, "", true);
    EXPECT_TRUE(std::filesystem::exists(file.Path()));

    // A preallocation does not replace it either: that waits for the next capture.
    cap->DoPreallocFile = true;
    // The size is in megabytes; had the preallocation gone ahead, the file would have 3145728
    // bytes and not the 18 checked below.
    cap->PreallocFileSize = 3;
    cap->ChooseDevices(kCamera, "", true);
    ASSERT_TRUE(cap->Previewing);
    EXPECT_EQ(std::filesystem::file_size(file.Path()), 18u);

    // Without a file there, the build preallocates.
    std::filesystem::remove(file.Path());
    // The same choice as before, but now there is no earlier capture to protect, so the file is
    // made at its full size of 3 times 1048576 bytes.
    cap->ChooseDevices(kCamera, "", true);
    EXPECT_EQ(std::filesystem::file_size(file.Path()), 3u * 1048576u);
}

TEST_F(CaptureGraphBuilding, APreallocationThatFailsStopsTheBuildAndLeavesNoFile)
{
    // Two ways to fail: a folder that does not exist, so no file can be made, and a size that no
    // file can take, where a file already begun would have to be removed.
    const struct {
        std::string file;
        std::uint32_t megabytes;
    } cases[] = {{"/nonexistent-folder/capture.avi", 1}, {file.Path(), 0xFFFFFFFFu}}; // 4 PiB: no file holds it
    for (const auto& c : cases) {
        dialogs.Clear();
        NewCaptureControl();
        cap->CaptureFileName = c.file;
        cap->DoPreallocFile = true;
        cap->PreallocFileSize = c.megabytes;
        ExpectErrorBoxes(1);
        cap->ChooseDevices(kCamera, "", false);
        EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Can't allocate space for capture file! Disk full?"});
        EXPECT_FALSE(cap->GraphBuilt);
        // Only one filter is left: the build stopped without leaving any of its own in the graph.
        EXPECT_EQ(FilterNames().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(c.file)) << c.file;
        delete cap;
    }
}

// A capture graph builder that only records the size a preallocation asks for.
class AllocationRecorder : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder*) override { return E_NOTIMPL; }
    HRESULT GetFiltergraph(IGraphBuilder**) override { return E_NOTIMPL; }
    HRESULT SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**) override { return E_NOTIMPL; }
    HRESULT FindInterface(const GUID*, const GUID*, IBaseFilter*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT RenderStream(const GUID*, const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD, WORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT AllocCapFile(LPCOLESTR, DWORDLONG size) override
    {
        // Success is reported without touching the disk, which lets the test ask for sizes no disk
        // could hold.
        requested = size;
        return S_OK;
    }
    HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override { return E_NOTIMPL; }
    HRESULT FindPin(IUnknown*, PIN_DIRECTION, const GUID*, const GUID*, BOOL, int, IPin**) override
    {
        return E_NOTIMPL;
    }

    DWORDLONG requested = 0;
};

TEST_F(CaptureGraphBuilding, PreallocationSizesReachTheBuilderWhole)
{
    cap = NewControl();
    ComPtr<AllocationRecorder> recorder(new AllocationRecorder());
    // The control has not gone through Init; the recorder is put in as its builder directly, and
    // AllocCaptureFile needs no more.
    cap->Builder = recorder;
    // The sizes lie around the limits of 32-bit arithmetic: 2048 megabytes are 2^31 bytes, too
    // many for a signed number, and 4096 are 2^32, which would wrap to 0.
    for (std::uint32_t megabytes : {1u, 2047u, 2048u, 4096u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(cap->AllocCaptureFile(megabytes));
        // The megabytes are widened before the multiplication, so the largest case gives
        // 4503599626321920 and does not overflow.
        EXPECT_EQ(recorder->requested, DWORDLONG{megabytes} * 1048576u) << megabytes;
    }
}

// Steps that show their box, then give up: the box once, the graph torn down, false.
struct ForcedFailure {
    // Becomes the name of the test case, so it may hold only letters, digits and underscores.
    const char* what;
    // The class that cannot be created during the test, which makes the build fail at the step
    // that needs it.
    CLSID missing;
    // Whether audio is wanted: the InfTee case needs it, as that step belongs to the audio branch.
    bool audio;
    const char* box;
};

class ForcedBuildFailure : public CaptureGraphBuilding, public testing::WithParamInterface<ForcedFailure> {};

TEST_P(ForcedBuildFailure, ShowsItsBoxOnceAndTearsDown)
{
    const ForcedFailure& failure = GetParam();
    NewCaptureControl();
    cap->WantAudio = failure.audio;
    // Set after Init and before ChooseDevices, so that the missing class is met by the build and
    // not by the setup.
    com::ScopedClassOverride missing(failure.missing, nullptr);
    ExpectErrorBoxes(1);
    cap->ChooseDevices(kCamera, failure.audio ? kMicrophone : "", false);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{failure.box});
    EXPECT_FALSE(cap->GraphBuilt || cap->Previewing || cap->Mux || cap->SampleGrabber);
    const std::vector<std::string> names = FilterNames();
    EXPECT_FALSE(Holds(names, "MySmartTee") || Holds(names, "MyInfTee") || Holds(names, "MyBitmapGrabber"));
    // The capture filter stays, as after an ordinary teardown, although the build failed.
    EXPECT_TRUE(cap->VCapFilter);
}

// Mux and FileWriter fail in different classes but share one box, as both are part of setting the
// capture file.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ForcedBuildFailure,
    testing::Values(ForcedFailure{"SmartTee", CLSID_SmartTee, false, "Can't add SmartTee"},
                    ForcedFailure{"InfTee", CLSID_InfTee, true, "Can't add InfiniteTee"},
                    ForcedFailure{"Mux", CLSID_AviDest, false, "Can't set capture file!"},
                    ForcedFailure{"FileWriter", CLSID_FileWriter, false, "Can't set capture file!"},
                    ForcedFailure{"VideoRenderer", CLSID_VideoRenderer, false, "Can't render preview stream!"}),
    [](const testing::TestParamInfo<ForcedFailure>& info) { return std::string(info.param.what); });

TEST_F(CaptureGraphBuilding, FrameRateBecomesTheFormatsFrameInterval)
{
    NewCaptureControl();
    cap->UseFrameRate = true;
    // The interval is one second in units of 100 ns divided by the rate: 10000000 / 25 is 400000,
    // and 10000000 / 30 becomes 333333.
    for (const auto& [rate, interval] : {std::pair{25.0, REFERENCE_TIME{400000}}, std::pair{30.0, REFERENCE_TIME{333333}}}) {
        cap->FrameRate = rate;
        cap->ChooseDevices(kCamera, "", true);
        ASSERT_TRUE(cap->Previewing);
        EXPECT_EQ(CurrentFrameInterval(cap->VStreamConfig.Get()), interval) << rate;
    }
    EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(CaptureGraphBuilding, AFrameRateThatCannotBeSetIsReportedAndTheBuildGoesOn)
{
    NewCaptureControl();
    cap->UseFrameRate = true; // FrameRate still 0: there is no interval to set
    ExpectErrorBoxes(1);
    cap->ChooseDevices(kCamera, "", false);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Cannot set frame rate for capture!"});
    // The preview runs despite the box: a frame rate that cannot be set does not stop the build.
    EXPECT_TRUE(cap->Previewing);

    dialogs.Clear();
    // Two frames a second would be an interval of 5000000. Unlike the rate 0, this can be tried,
    // so the refusal gives a box of its own with a code, followed by the general one.
    cap->FrameRate = 2.0; // slower than the camera can go
    ExpectErrorBoxes(2);
    cap->ChooseDevices(kCamera, "", true);
    const std::vector<std::string> boxes = ErrorBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(": can't set preview frame rate!"), std::string::npos) << boxes[0];
    // Searching backwards from position 0 can match only at the very start. A failure code has its
    // top bit set, so in hexadecimal it begins with 8 here.
    EXPECT_NE(boxes[0].rfind("8", 0), std::string::npos) << "a failure code first: " << boxes[0];
    EXPECT_EQ(boxes[1], "Cannot set frame rate for capture!");
    EXPECT_TRUE(cap->Previewing);
}

TEST_F(CaptureGraphBuilding, ResizingTheControlResizesTheVideoWindow)
{
    PreviewTestCamera();
    cap->SetBounds(1, 1, 200, 150);
    // The starting values differ from the expected ones, so the checks pass only on what the
    // window reports.
    LONG left = -1, top = -1, width = 0, height = 0;
    ASSERT_EQ(cap->VideoWindow->GetWindowPosition(&left, &top, &width, &height), S_OK);
    // The control moved to 1, 1 but the video window stays at 0, 0: its position counts from the
    // control's own corner, and only the size follows.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
}

} // namespace
} // namespace vcaptest
