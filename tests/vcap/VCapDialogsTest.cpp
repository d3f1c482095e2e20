// The settings dialogs the control offers after a build, and showing them: the preview
// stopped, or the graph torn down and built again, as each kind needs. Devices with a TV
// tuner or TV audio are made for the test from the virtual camera and a silent source.
#include "vcap/CaptureControlFixture.h"

#include "com/ComObject.h"
#include "com/DeviceMoniker.h"
#include "dshow/core/LiveSource.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/virtual/VirtualCamera.h"
#include "support/FrameCounterReader.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace vcaptest {
namespace {

using namespace std::chrono_literals;


// Builds the expected set so that a test can compare it whole, through Bits, with what the control
// offers.
TCaptureDialogs Set(std::initializer_list<TCaptureDialog> kinds)
{
    TCaptureDialogs set;
    for (TCaptureDialog kind : kinds)
        set.Include(kind);
    return set;
}

// A control that answers with property pages (the Stream Format page stands in).
template <class Interface>
class PagedControl : public ComObject<Interface, ISpecifyPropertyPages> {
public:
    // Answering with a page is what makes a control look as if it had a dialog. The page stands in
    // for a real one and is not meant to fit the interface it is attached to.
    HRESULT GetPages(CAUUID* pages) override
    {
        return dshow::CopyPropertyPages({CLSID_StreamConfigPropertyPage}, pages);
    }
};

class Tuner final : public PagedControl<IAMTVTuner> {
public:
    // Reports a fixed channel 4 with both subchannels at 0, so the answer does not depend on any
    // hardware.
    HRESULT get_Channel(LONG* channel, LONG* video, LONG* audio) override
    {
        *channel = 4, *video = *audio = 0;
        return S_OK;
    }
};

class TvAudio final : public PagedControl<IAMTVAudio> {
public:
    HRESULT GetHardwareSupportedTVAudioModes(LONG* modes) override
    {
        *modes = 1;
        return S_OK;
    }
};

// The virtual test camera with a TV tuner.
class TunerCamera final : public dshow::VirtualCamera {
protected:
    // Answers for the tuner first and leaves every other interface to the virtual camera. Without
    // that last step the camera would lose the extra interfaces it normally has.
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IAMTVTuner)
            return tuner_->QueryInterface(riid, ppv);
        return VirtualCamera::QueryExtraInterface(riid, ppv);
    }

private:
    // The tuner is an object of its own that the camera creates with itself and holds for its
    // whole life.
    ComPtr<Tuner> tuner_{new Tuner()};
};

// A TV card's sound: silence in 16-bit stereo at 48 kHz, and its TV audio control.
class TvSoundPin final : public dshow::LiveSourcePin {
public:
    explicit TvSoundPin(dshow::BaseFilter& filter) : LiveSourcePin(filter, u"Capture", PIN_CATEGORY_CAPTURE) {}

protected:
    std::vector<dshow::MediaType> OfferedTypes() override
    {
        // The figures depend on each other: 2 channels of 16 bits make 4 bytes a sample frame, and
        // 48000 of those make 192000 bytes a second. Changing one means changing the others and
        // the buffer size in FillFrame.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
        return {dshow::MakeAudioType(format)};
    }
    // Waits out the length of one buffer and then delivers silence, which paces the source like a
    // real device. A stop request ends the wait early, and S_FALSE then reports that there is no
    // frame.
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override
    {
        std::unique_lock lock(lock_);
        // With a predicate, wait_for returns true only if a stop was requested and false when the
        // 20 ms have passed. A request made before the wait began is noticed too, and a spurious
        // wake-up does not end the wait.
        if (woken_.wait_for(lock, 20ms, [this] { return stop_; })) {
            // The request is used up here, otherwise the next run of the pin would stop at its
            // first frame.
            stop_ = false;
            return S_FALSE;
        }
        // 192000 bytes a second for 0.02 seconds is 3840 bytes, or 960 sample frames of 4 bytes.
        const LONG size = 3840; // 20 ms
        if (buffer && capacity >= size)
            std::fill(buffer, buffer + size, BYTE{0});
        *length = size;
        return S_OK;
    }
    // Called to end a wait in FillFrame. The flag is set under the lock so that the change cannot
    // slip in between the waiting thread's check and its going to sleep, where the notification
    // would be lost.
    void StopWaiting() override
    {
        std::lock_guard lock(lock_);
        stop_ = true;
        woken_.notify_all();
    }

private:
    // Guards stop_, which is set by the stopping thread and read and cleared by the one that fills
    // frames.
    std::mutex lock_;
    std::condition_variable woken_;
    bool stop_ = false;
};

inline constexpr CLSID CLSID_TvSound = MakeGuid("3C7E2A10-5B6D-4E8F-9A01-7D2C4B6E8F10");

class TvSound final : public dshow::LiveSource {
public:
    TvSound() : LiveSource(CLSID_TvSound) { AddPin<TvSoundPin>(*this); }

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override
    {
        // The TV audio control is reached through the filter, and everything else goes on to the
        // base class, as with the tuner camera.
        if (riid == IID_IAMTVAudio)
            return audio_->QueryInterface(riid, ppv);
        return LiveSource::QueryExtraInterface(riid, ppv);
    }

private:
    ComPtr<TvAudio> audio_{new TvAudio()};
};

// Wraps a filter class in a moniker, so that a test can hand the control a device that is not in
// any device list.
template <class Filter>
ComPtr<IMoniker> DeviceOf(const char16_t* name)
{
    com::ObjectMoniker::Description device;
    // For the name Tuner Camera this gives @device:test:Tuner Camera, while the friendly name
    // stays without the prefix.
    device.displayName = std::u16string(u"@device:test:") + name;
    device.properties[u"FriendlyName"] = name;
    // Each call makes a new filter. The temporary pointer gives up its own reference after
    // QueryInterface, so the filter lives on through the caller's reference alone, or is destroyed
    // at once if the interface is refused.
    device.factory = [](REFIID riid, void** ppv) { return ComPtr<Filter>(new Filter())->QueryInterface(riid, ppv); };
    return ComPtr<IMoniker>(new com::ObjectMoniker(std::move(device)));
}

class CaptureDialogs : public CaptureControlTest {
protected:
    // Makes an initialised control without choosing devices, so each test can pick its own. The
    // preview counters are attached before anything can start and therefore include the starts and
    // stops of the set-up.
    void NewDialogControl(bool audio = false, bool capture = false)
    {
        cap = NewControl();
        cap->WantAudio = audio;
        cap->WantCapture = capture;
        cap->CaptureFileName = "/tmp/vcap-dialogs.avi";
        cap->OnStartPreview = [this](TObject*) { ++previewStarts; };
        cap->OnStopPreview = [this](TObject*) { ++previewStops; };
        ASSERT_TRUE(cap->Init());
    }

    // The dialog requests made since the last call.
    std::vector<winapi::DialogRequest> NewRequests()
    {
        // The recorder hands out everything since the start, and seen_ marks how much of it was
        // returned before. With 2 seen and 3 recorded, one request is returned and seen_ becomes
        // 3. The recorded list must not be cleared between calls, or the starting point would lie
        // past its end.
        std::vector<winapi::DialogRequest> all = dialogs.Requests();
        std::vector<winapi::DialogRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    int previewStarts = 0, previewStops = 0;

private:
    std::size_t seen_ = 0;
};

// The test camera offers its filter and pin pages, the legacy camera its legacy dialogs only.
TEST_F(CaptureDialogs, EachCameraOffersItsOwnDialogs)
{
    const struct {
        const char* camera;
        std::initializer_list<TCaptureDialog> offered;
    } cases[] = {{kCamera, {cdVCAPTURE, cdVCAPTURE_PIN, cdVPREVIEW_PIN}},
                 {kLegacyCamera, {cdVFORMAT, cdVSOURCE, cdVDISPLAY}}};
    // One control serves both cameras in turn, so the dialogs of the first must be gone once the
    // second is chosen.
    NewDialogControl();
    for (const auto& c : cases) {
        cap->ChooseDevices(c.camera, "", false);
        // Comparing the whole set catches a dialog too many as well as one that is missing.
        EXPECT_EQ(cap->AvailableDialogs.Bits(), Set(c.offered).Bits()) << c.camera;
    }
}

TEST_F(CaptureDialogs, TheMicrophoneAndEveryCompressorOfferTheirs)
{
    NewDialogControl(true, true);
    cap->ChooseDevices(kCamera, kMicrophone, false);
    EXPECT_TRUE(cap->AvailableDialogs.Contains(cdACAPTURE_PIN));
    // No compressor has been chosen yet, so neither compression dialog may be offered, even with
    // capture wanted.
    EXPECT_FALSE(cap->AvailableDialogs.Contains(cdVCOMPRESSION) || cap->AvailableDialogs.Contains(cdACOMPRESSION));
    const int videoCompressors = static_cast<int>(VideoCompressors.size());
    const int audioCompressors = static_cast<int>(AudioCompressors.size());
    // Runs to the end of the longer list and repeats the last entry of the shorter one. With 3
    // video and 2 audio compressors the pairs are 0 and 0, 1 and 1, 2 and 1. Both lists need at
    // least one entry, since an empty one would give index -1.
    for (int i = 0; i < std::max(videoCompressors, audioCompressors); ++i) {
        const int video = std::min(i, videoCompressors - 1), audio = std::min(i, audioCompressors - 1);
        cap->ChooseCompressors(video, audio, false);
        // Stops at the first pair that cannot be built, because the dialogs checked below are
        // those found during a build.
        ASSERT_TRUE(cap->GraphBuilt) << i;
        EXPECT_TRUE(cap->AvailableDialogs.Contains(cdVCOMPRESSION)) << VideoCompressors[video]->DisplayName;
        EXPECT_TRUE(cap->AvailableDialogs.Contains(cdACOMPRESSION)) << AudioCompressors[audio]->DisplayName;
        EXPECT_TRUE(cap->AvailableDialogs.Contains(cdACAPTURE_PIN));
    }
}

TEST_F(CaptureDialogs, ATvTunerAndTvAudioAreOffered)
{
    NewDialogControl(true);
    ExpectErrorBoxes(1); // the TV sound has no format control
    cap->ChooseDevices(DeviceOf<TunerCamera>(u"Tuner Camera"), DeviceOf<TvSound>(u"TV Sound"), false);
    // The missing format control is reported but does not prevent the build, as the next check
    // shows.
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Can't find ACapture:IAMStreamConfig!"});
    ASSERT_TRUE(cap->GraphBuilt);
    EXPECT_TRUE(cap->AvailableDialogs.Contains(cdTVTUNER));
    EXPECT_TRUE(cap->AvailableDialogs.Contains(cdTVAUDIO));
    // Called only to discard the error box of the build, so that the check below sees nothing but
    // what ShowDialog brings up.
    NewRequests();
    EXPECT_TRUE(cap->ShowDialog(cdTVAUDIO)) << "offered, and shows nothing";
    EXPECT_TRUE(NewRequests().empty());
}

TEST_F(CaptureDialogs, RefusedWhenNotOfferedOrWhileCapturing)
{
    NewDialogControl(false, true);
    cap->ChooseDevices(kCamera, "", false);
    EXPECT_FALSE(cap->ShowDialog(cdVCROSSBAR));
    // This dialog exists only for the legacy camera, while the crossbar dialog above belongs to
    // neither of the two.
    EXPECT_FALSE(cap->ShowDialog(cdVFORMAT));
    ASSERT_TRUE(cap->StartCapture(false));
    // The test camera does offer this one, so here it is the running capture that causes the
    // refusal.
    EXPECT_FALSE(cap->ShowDialog(cdVCAPTURE));
    EXPECT_TRUE(NewRequests().empty());
    cap->StopCapture();
}

// What each kind does around its dialog, on a previewing graph.
struct DialogCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    TCaptureDialog kind;
    const char* camera;
    bool audio, capture;
    // Tells a property frame, which is built from COM pages, from a dialog that the device or
    // compressor shows itself.
    winapi::DialogKind shown;
    int stops, starts; // preview stops and starts around the dialog
};

class EachDialog : public CaptureDialogs, public testing::WithParamInterface<DialogCase> {};

// One body for every kind: build what the kind needs, show the dialog once, then compare the
// preview events around it with the table.
TEST_P(EachDialog, RunsItsStepsBeforeAndAfter)
{
    const DialogCase& c = GetParam();
    NewDialogControl(c.audio, c.capture);
    cap->ChooseDevices(c.camera, c.audio ? kMicrophone : "", false);
    // A compression dialog is offered only with a compressor in the graph, so the two compressor
    // cases add one first. The other cases leave the graph as ChooseDevices built it.
    if (c.kind == cdVCOMPRESSION)
        cap->ChooseCompressors("MJPEG Compressor", "", false);
    if (c.kind == cdACOMPRESSION)
        cap->ChooseCompressors("", "CCITT u-Law", false);
    ASSERT_TRUE(cap->Previewing);
    ASSERT_TRUE(cap->AvailableDialogs.Contains(c.kind));
    NewRequests();
    // Building the graph has already started the preview, and choosing a compressor may have
    // restarted it. Only what ShowDialog does may count from here on.
    previewStarts = previewStops = 0;

    // Cancelling changes no setting, so any stop or start counted below comes from the way the
    // kind is shown and not from a new format.
    dialogs.ExpectResult(IDCANCEL);
    EXPECT_TRUE(cap->ShowDialog(c.kind));
    const std::vector<winapi::DialogRequest> shown = NewRequests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().kind, c.shown);
    EXPECT_EQ(shown.front().owner, HWND(cap->Handle));
    EXPECT_EQ(previewStops, c.stops);
    EXPECT_EQ(previewStarts, c.starts);
    EXPECT_TRUE(cap->Previewing);
    EXPECT_TRUE(cap->GraphBuilt);
}

// The last two figures are the expected stops and starts. The filter's own page and the legacy
// format dialog leave the preview running, while the pin, compressor, source and display dialogs
// interrupt it once. The compressor cases also want capture, and those that concern sound also
// want audio.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EachDialog,
    testing::Values(
        DialogCase{"VideoCaptureFilter", cdVCAPTURE, kCamera, false, false, winapi::DialogKind::PropertyFrame, 0, 0},
        DialogCase{"VideoCapturePin", cdVCAPTURE_PIN, kCamera, false, false, winapi::DialogKind::PropertyFrame, 1, 1},
        DialogCase{"VideoPreviewPin", cdVPREVIEW_PIN, kCamera, false, false, winapi::DialogKind::PropertyFrame, 1, 1},
        DialogCase{"AudioCapturePin", cdACAPTURE_PIN, kCamera, true, false, winapi::DialogKind::PropertyFrame, 1, 1},
        DialogCase{"VideoCompressor", cdVCOMPRESSION, kCamera, false, true, winapi::DialogKind::DeviceDialog, 1, 1},
        DialogCase{"AudioCompressor", cdACOMPRESSION, kCamera, true, true, winapi::DialogKind::PropertyFrame, 1, 1},
        DialogCase{"LegacyFormat", cdVFORMAT, kLegacyCamera, false, false, winapi::DialogKind::DeviceDialog, 0, 0},
        DialogCase{"LegacySource", cdVSOURCE, kLegacyCamera, false, false, winapi::DialogKind::DeviceDialog, 1, 1},
        DialogCase{"LegacyDisplay", cdVDISPLAY, kLegacyCamera, false, false, winapi::DialogKind::DeviceDialog, 1, 1}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(CaptureDialogs, WithoutPreviewAPinDialogLeavesTheGraphTornDown)
{
    NewDialogControl();
    cap->ChooseDevices(kCamera, "", false);
    // Cleared only after the preview has started, so the dialog still has to take the graph down
    // but has no reason to build it again afterwards.
    cap->WantPreview = false;
    dialogs.ExpectResult(IDCANCEL);
    // The result is true although no graph is left, because it tells that the dialog was shown.
    EXPECT_TRUE(cap->ShowDialog(cdVCAPTURE_PIN));
    EXPECT_FALSE(cap->GraphBuilt);
    EXPECT_FALSE(cap->Previewing);
}

TEST_F(CaptureDialogs, ANewLegacyFormatRebuildsThePreviewInIt)
{
    NewDialogControl();
    int width = 0;
    // Zero means that no bitmap has arrived yet, which is what the wait at the end relies on.
    cap->OnBitmapGrabbed = [&width](TCapturedBitmap* bitmap) { width = bitmap->Width; };
    cap->ChooseDevices(kLegacyCamera, "", false);
    ASSERT_TRUE(cap->Previewing);
    // The dialog lists the camera's modes in the order the capture pin offers them.
    int target = -1;
    // The loop ends at the first match, and target stays at -1 if the camera does not offer the
    // mode.
    for (int i = 0; i < cap->GetVCapModeCount() && target < 0; ++i)
        if (GetModeString(cap->GetVCapModes(i)) == "320x240x24b (RGB24)")
            target = i;
    ASSERT_GE(target, 0);
    winapi::DialogAnswer answer;
    answer.result = IDOK;
    // The format is answered by its position in the list, so target must be counted in the same
    // order as the dialog shows the modes.
    answer.fields = {{"Format", target, 0, 0, {}, 0}, {"Frames per second", 30, 0, 0, {}, 0}};
    dialogs.Expect(answer);
    previewStarts = previewStops = 0;
    // The same dialog leaves the preview alone when cancelled, as the LegacyFormat case shows.
    // Here the accepted new format is what brings about one stop and one start.
    EXPECT_TRUE(cap->ShowDialog(cdVFORMAT));
    EXPECT_EQ(previewStops, 1) << "the connected pin could not take the format: torn down";
    EXPECT_EQ(previewStarts, 1);
    ASSERT_TRUE(cap->Previewing);
    EXPECT_EQ(GetModeString(cap->GetVCapMode()), "320x240x24b (RGB24)");
    // This only asks for a bitmap, which arrives later through the event, so the width is read
    // after pumping.
    ASSERT_TRUE(cap->CaptureFrame());
    EXPECT_TRUE(Pump([&] { return width != 0; }));
    EXPECT_EQ(width, 320);
}

// The dialogs' own pages, worked by the scripted user as a person would work them.
class PagesOfTheCamera : public CaptureDialogs {
protected:
    // The base fixture is set up first because the control is made on top of it. The preview is
    // already running when a test body starts.
    void SetUp() override
    {
        CaptureDialogs::SetUp();
        NewDialogControl();
        // The sums below step through each row by 3 bytes a pixel, so they are right only for this
        // format.
        cap->BitmapPixelFormat = pf24bit;
        cap->OnBitmapGrabbed = [this](TCapturedBitmap* bitmap) {
            grabbed.width = bitmap->Width;
            grabbed.height = bitmap->Height;
            double sum = 0;
            for (int y = 0; y < bitmap->Height; ++y) {
                // Rows are fetched one by one through ScanLine, because rows in memory may be
                // padded or stored bottom up.
                const auto* row = static_cast<const std::uint8_t*>(bitmap->ScanLine[y]);
                for (int x = 0; x < bitmap->Width * 3; ++x)
                    sum += row[x];
            }
            // The average over all colour bytes, from 0 to 255. At 640x480 the sum is divided by
            // 921600.
            grabbed.mean = sum / (3.0 * bitmap->Width * bitmap->Height);
            grabbed.counter = testsupport::ReadFrameCounter(bitmap->Width, bitmap->Height, [&](int x, int y) {
                const auto* pixel = static_cast<const std::uint8_t*>(bitmap->ScanLine[y]) + 3 * x;
                // The weights for blue, green and red add up to 256, so the shift brings the
                // result back to 0 to 255. White gives 255 * 256 >> 8, which is 255 again.
                return (29 * pixel[0] + 150 * pixel[1] + 77 * pixel[2]) >> 8;
            });
            // Raised after the other fields are filled, because GrabOne takes a higher count as
            // the sign that a complete frame is there.
            ++grabbed.count;
        };
        cap->ChooseDevices(kCamera, "", false);
        ASSERT_TRUE(cap->Previewing);
    }

    // Compares with the count taken before the request, so an earlier bitmap cannot be mistaken
    // for the new one.
    void GrabOne()
    {
        const int before = grabbed.count;
        ASSERT_TRUE(cap->CaptureFrame());
        ASSERT_TRUE(Pump([&] { return grabbed.count > before; }));
    }

    // Grabs until the grabbed frame was made after everything set so far: the frames under
    // way meanwhile still show the old settings.
    void GrabAFrameMadeFromNowOn()
    {
        // The number of frames the camera has accounted for so far. If it is 40, a grabbed frame
        // numbered 40 or less may still show the old settings, and 41 is the first to be accepted.
        const std::uint32_t accounted = devicetest::FramesAccountedFor(cap->VCapFilter.Get());
        const auto guard = std::chrono::steady_clock::now() + testsupport::kHangGuard;
        do {
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "no frame numbered above " << accounted;
            // A failed ASSERT in GrabOne leaves only GrabOne, so the loop condition asks for fatal
            // failures itself. A frame whose number cannot be read counts as too old and another
            // is grabbed.
            GrabOne();
        } while (!HasFatalFailure() && !(grabbed.counter && *grabbed.counter > accounted));
    }

    struct {
        int width = 0, height = 0, count = 0;
        double mean = 0;
        // Empty when no frame number could be read from the picture.
        std::optional<std::uint32_t> counter;
    } grabbed;
};

TEST_F(PagesOfTheCamera, AFormatChosenOnTheCapturePinsPageIsTheRebuiltGraphs)
{
    // The frame before the dialog proves that the preview began in another size, so the 320 found
    // later must come from the choice made on the page.
    GrabOne();
    EXPECT_EQ(grabbed.width, 640);
    // The page names the mode as RGB24 320x240, while GetModeString writes the same mode as
    // 320x240x24b (RGB24). Both texts have to match their source exactly.
    dialogs.ExpectPresses({{testsupport::DialogButton::Ok, {testsupport::Choose("Format", "RGB24 320x240")}}});
    EXPECT_TRUE(cap->ShowDialog(cdVCAPTURE_PIN));
    EXPECT_TRUE(dialogs.Mistakes().empty());
    ASSERT_TRUE(cap->Previewing);
    EXPECT_EQ(GetModeString(cap->GetVCapMode()), "320x240x24b (RGB24)");
    GrabOne();
    EXPECT_EQ(grabbed.width, 320);
    EXPECT_EQ(grabbed.height, 240);
}

TEST_F(PagesOfTheCamera, BrightnessRaisedOnTheFiltersPageBrightensTheFramesMadeAfter)
{
    GrabOne();
    // Kept in a local because the next grabbed frame overwrites the measurements.
    const double before = grabbed.mean;
    dialogs.ExpectPresses({{testsupport::DialogButton::Ok, {testsupport::SetValue("Brightness", 60)}}});
    EXPECT_TRUE(cap->ShowDialog(cdVCAPTURE));
    EXPECT_TRUE(dialogs.Mistakes().empty());
    ASSERT_TRUE(cap->Previewing);
    // The filter's page does not stop the preview, so frames made with the old brightness may
    // still be on their way. A plain GrabOne could measure one of those.
    GrabAFrameMadeFromNowOn();
    EXPECT_GT(grabbed.mean, before + 20) << "before " << before << ", after " << grabbed.mean;
}

} // namespace
} // namespace vcaptest
