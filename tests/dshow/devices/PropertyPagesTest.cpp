// The capture devices' property pages shown in a property frame through the dialog
// service, driven as a user would: what they show, what OK, Cancel and Apply each do, and
// that the settings reach the picture and the stream.
#include "dshow/devices/DeviceTestSupport.h"

#include "com/PropertyFrame.h"
#include "com/Runtime.h"
#include "dshow/Registration.h"
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/virtual/VirtualMicrophone.h"
#include "dshow/filters/AudioCompressor.h"
#include "dshow/core/DShow.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

using devicetest::BindVideoDevice;
using devicetest::PinInterface;
using devicetest::ShowPropertyFrame;
using namespace std::chrono_literals;
using testsupport::DialogButton;
using winapi::DialogField;
using testsupport::DialogPress;
using winapi::DialogRequest;

// Finds the first field of that name. The result refers into the caller's vector, so that has to
// outlive it. A missing name is recorded as a failure and answered with an empty static field,
// which lets the caller's checks run on without a null to guard against.
const DialogField& Named(const std::vector<DialogField>& fields, const std::string& name)
{
    for (const DialogField& field : fields)
        if (field.name == name)
            return field;
    ADD_FAILURE() << "no field " << name;
    static const DialogField none;
    return none;
}

// Reads the setting from the camera itself and not from what a page shows. flags may be left out;
// Get then writes them to a local, since it needs somewhere to put them.
LONG Amplifier(IBaseFilter* camera, LONG property, LONG* flags = nullptr)
{
    ComPtr<IAMVideoProcAmp> amplifier;
    camera->QueryInterface(IID_IAMVideoProcAmp, amplifier.PutVoid());
    LONG value = 0, ignored = 0;
    amplifier->Get(property, &value, flags ? flags : &ignored);
    return value;
}

double MeanOf(const std::vector<std::uint8_t>& values)
{
    // The 0.0 start makes the sum a double, and an empty list gives 0 instead of a division by
    // zero.
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

TEST(PropertyPages, VideoProcAmpPageShowsTheAmplifierWithItsAutomaticModes)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);

    // No presses are scripted: the request that comes back is what the frame offered the user.
    const DialogRequest shown = ShowPropertyFrame(camera.Get());
    EXPECT_EQ(shown.kind, winapi::DialogKind::PropertyFrame);
    EXPECT_EQ(shown.pages, std::vector<std::string>{"Video Proc Amp"});
    std::vector<std::string> names;
    for (const DialogField& field : shown.fields)
        names.push_back(field.name);
    // Compared as whole lists, so a missing, additional or reordered field fails as well.
    EXPECT_EQ(names, (std::vector<std::string>{"Brightness", "Contrast", "Hue", "Saturation", "Gamma", "Gain"}));
    const DialogField& brightness = Named(shown.fields, "Brightness");
    EXPECT_EQ(brightness.minimum, -100);
    EXPECT_EQ(brightness.maximum, 100);
    // Compared with the camera's own value, so the page must have read the device and not a
    // default of its own.
    EXPECT_EQ(brightness.value, Amplifier(camera.Get(), VideoProcAmp_Brightness));
    // The automatic field has three states: -1 for a setting without an automatic mode, 0 for
    // manual and 1 for automatic.
    EXPECT_EQ(brightness.automatic, -1) << "brightness has no automatic mode";
    EXPECT_EQ(Named(shown.fields, "Gain").automatic, 1) << "gain starts automatic";
    EXPECT_TRUE(shown.apply) << "the frame offers Apply";
}

// Each sequence of presses on the Brightness field, and the brightness it leaves.
TEST(PropertyPages, OkAndApplyApplyCancelKeepsWhatWasApplied)
{
    dshow::RegisterClasses();
    struct Case {
        const char* what;
        std::vector<DialogPress> presses;
        LONG brightness; // after the frame closed
    };
    // The expected values count from a brightness of 0. In the third row Apply writes 40 and
    // Cancel then drops the 90, leaving 40; in the fourth, OK writes -20 over the applied 40.
    const Case cases[] = {
        {"Cancel applies nothing", {{DialogButton::Cancel, {testsupport::SetValue("Brightness", 70)}}}, 0},
        {"OK applies", {{DialogButton::Ok, {testsupport::SetValue("Brightness", 70)}}}, 70},
        {"Apply, then Cancel keeps the applied value",
         {{DialogButton::Apply, {testsupport::SetValue("Brightness", 40)}},
          {DialogButton::Cancel, {testsupport::SetValue("Brightness", 90)}}},
         40},
        {"Apply, then OK applies the later edit",
         {{DialogButton::Apply, {testsupport::SetValue("Brightness", 40)}},
          {DialogButton::Ok, {testsupport::SetValue("Brightness", -20)}}},
         -20},
        {"Apply, then OK with no further edit",
         {{DialogButton::Apply, {testsupport::SetValue("Brightness", 40)}}, {DialogButton::Ok, {}}},
         40},
    };
    for (const Case& c : cases) {
        // A newly bound camera for each row, so that the brightness left by one sequence is not
        // the start of the next.
        ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
        ASSERT_TRUE(camera);
        ShowPropertyFrame(camera.Get(), c.presses);
        EXPECT_EQ(Amplifier(camera.Get(), VideoProcAmp_Brightness), c.brightness) << c.what;
        // 100 is the contrast the camera starts with; a page that wrote wrong values back for
        // fields nobody edited would show up here.
        EXPECT_EQ(Amplifier(camera.Get(), VideoProcAmp_Contrast), 100) << c.what << ": other settings untouched";
    }
}

// A user who edits the frame's fields, presses Apply once and cancels, keeping what the
// frame showed after Apply.
class ApplyOnce : public winapi::DialogService {
public:
    explicit ApplyOnce(std::function<void(std::vector<DialogField>&)> edit) : edit_(std::move(edit)) {}
    winapi::DialogAnswer Show(const DialogRequest& request) override
    {
        // The request is const, so the edits are made on a copy, and that copy is what goes to
        // Apply.
        std::vector<DialogField> fields = request.fields;
        edit_(fields);
        // apply hands the edited fields to the frame and returns them as they stand afterwards.
        // The result is kept for the test and also returned as the answer's fields; with IDCANCEL
        // nothing further is applied.
        shownAfterApply = request.apply(fields);
        return {IDCANCEL, {}, shownAfterApply};
    }
    // Empty until Show has run; read by the test once the frame has closed.
    std::vector<DialogField> shownAfterApply;

private:
    std::function<void(std::vector<DialogField>&)> edit_;
};

// After Apply the frame shows the settings as the device took them, refusals included.
TEST(PropertyPages, ApplyShowsTheSettingsAsTheDeviceTookThem)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    ApplyOnce user([](std::vector<DialogField>& fields) {
        for (DialogField& field : fields) {
            // Both halves are needed for a manual gain: the mode goes from automatic to 0 and the
            // value to 30.
            if (field.name == "Gain")
                field.automatic = 0, field.value = 30;
            if (field.name == "Brightness")
                field.value = 500; // beyond the range: the camera refuses it
        }
    });
    // The frame is opened by hand from here on, because ApplyOnce answers it in place of a list of
    // scripted presses.
    winapi::ScopedDialogService installed(user);
    CAUUID pages{};
    ASSERT_EQ(camera.As<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
    IUnknown* object = camera.Get();
    ASSERT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr),
              S_OK);
    CoTaskMemFree(pages.pElems);

    // One refused field does not hold back the others: Gain is taken in the same Apply that has
    // Brightness turned down.
    EXPECT_EQ(Named(user.shownAfterApply, "Gain").automatic, 0);
    EXPECT_EQ(Named(user.shownAfterApply, "Gain").value, 30);
    EXPECT_EQ(Named(user.shownAfterApply, "Brightness").value, 0) << "the refused value is not shown as taken";
    LONG flags = 0;
    // The same result seen from the device: the value and the manual flag both arrived, not just
    // the text in the frame.
    EXPECT_EQ(Amplifier(camera.Get(), VideoProcAmp_Gain, &flags), 30);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
}

// Measures the mean luma of a running stream before and after the page is used, so the setting is
// followed all the way into the pixels.
TEST(PropertyPages, RaisingBrightnessInThePageBrightensTheFramesMadeAfter)
{
    devicetest::ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "camera");
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    devicetest::CaptureGraph graph;
    ASSERT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
    // Keeps the connection to YUY2, whose luma LatestLuma can read straight from the sample; it
    // does not decode MJPG.
    ComPtr<devicetest::FrameProbe> probe(new devicetest::FrameProbe(MEDIASUBTYPE_YUY2));
    ASSERT_EQ(graph.Add(probe.Get(), u"Probe"), S_OK);
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, camera.Get(), probe.Get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(2));
    const double before = MeanOf(probe->LatestLuma());

    ShowPropertyFrame(camera.Get(), {{DialogButton::Ok, {testsupport::SetValue("Brightness", 60)}}});
    // Frames under way while OK was pressed may still show the old setting.
    ASSERT_TRUE(probe->WaitForFrameNumberedAbove(devicetest::FramesAccountedFor(camera.Get())));
    const double after = MeanOf(probe->LatestLuma());
    ASSERT_EQ(graph.control->Stop(), S_OK);
    // Brightness went from 0 to 60, and the mean has to rise by more than 40: from 100, say, to
    // above 140.
    EXPECT_GT(after, before + 40) << "mean luma " << before << " before, " << after << " after";
}

// The capture pin's Stream Format page with the graph torn down: the format chosen there is
// the one the rebuilt graph streams.
TEST(PropertyPages, StreamFormatChosenWithOkIsWhatTheRebuiltGraphStreams)
{
    devicetest::ScopedEnvironment environment("VIRTUAL_CAPTURE_DEVICES", "camera");
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    // The pin's interface is held across both graphs, so the page works on the same camera that
    // the second graph streams from.
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    ASSERT_TRUE(config);
    {
        devicetest::CaptureGraph graph;
        ASSERT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
        ComPtr<devicetest::FrameProbe> probe(new devicetest::FrameProbe());
        ASSERT_EQ(graph.Add(probe.Get(), u"Probe"), S_OK);
        ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, camera.Get(), probe.Get()), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        ASSERT_TRUE(probe->WaitForCount(1));
        ASSERT_EQ(graph.control->Stop(), S_OK);
        // An RGB24 picture of 320x240 has 230,400 bytes. The first run must not stream that
        // already, or the change checked below would prove nothing.
        ASSERT_NE(probe->Frames().back().length, 320 * 240 * 3);
    } // torn down

    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    const DialogRequest shown = ShowPropertyFrame(
        config.Get(), {{DialogButton::Ok, {testsupport::Choose("Format", "RGB24 320x240"), testsupport::SetValue("Frame Rate", 15)}}});
    EXPECT_EQ(shown.pages, std::vector<std::string>{"Stream Format"});
    // The page must offer one choice for each capability the pin reports.
    EXPECT_EQ(static_cast<int>(Named(shown.fields, "Format").choices.size()), count);

    devicetest::CaptureGraph rebuilt;
    ASSERT_EQ(rebuilt.Add(camera.Get(), u"Camera"), S_OK);
    // This probe takes any video subtype, so the format of the connection comes from the pin's
    // setting and not from a demand of the sink.
    ComPtr<devicetest::FrameProbe> probe(new devicetest::FrameProbe());
    ASSERT_EQ(rebuilt.Add(probe.Get(), u"Probe"), S_OK);
    ASSERT_EQ(rebuilt.Render(PIN_CATEGORY_CAPTURE, camera.Get(), probe.Get()), S_OK);
    AM_MEDIA_TYPE connected{};
    // ConnectionMediaType fills a structure of the caller's, so only its contents are freed, where
    // a record from GetFormat is deleted whole. type is built before that and is what the checks
    // read.
    ASSERT_EQ(devicetest::PinNamed(camera.Get(), u"Capture")->ConnectionMediaType(&connected), S_OK);
    const dshow::MediaType type(connected);
    dshow::FreeMediaTypeContents(connected);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(type.VideoBitmapHeader()->biWidth, 320);
    EXPECT_EQ(type.VideoBitmapHeader()->biHeight, 240);
    // 15 frames a second in units of 100 ns: 10,000,000 / 15 = 666,666.7, rounded to 666,667.
    EXPECT_EQ(dshow::FrameIntervalOf(type.Get()), 666667);
    ASSERT_TRUE(SUCCEEDED(rebuilt.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(3));
    ASSERT_EQ(rebuilt.control->Stop(), S_OK);
    // Checks all the recorded frames, so even a single early one in the old format fails.
    for (const devicetest::ProbedFrame& frame : probe->Frames()) {
        EXPECT_EQ(frame.length, 320 * 240 * 3);
        EXPECT_TRUE(frame.counter) << "the test pattern, readable";
    }
}

// The same page over audio formats: the microphone's capture pin and an audio compressor.
TEST(PropertyPages, StreamFormatPageChoosesAudioFormats)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(dshow::CreateVirtualMicrophone(IID_IBaseFilter, microphone.PutVoid()), S_OK);
    const devicetest::CaptureGraph capture;
    ComPtr<IAMStreamConfig> config;
    // The microphone is not added to a graph; the builder only serves to find the interface on its
    // audio capture pin.
    ASSERT_EQ(capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(),
                                             IID_IAMStreamConfig, config.PutVoid()),
              S_OK);
    const DialogRequest shown =
        ShowPropertyFrame(config.Get(), {{DialogButton::Ok, {testsupport::Choose("Format", "22050 Hz, 8 bit, mono")}}});
    EXPECT_EQ(Named(shown.fields, "Format").choices.size(), 28u);
    // Format is the only field here, while the video page also has a Frame Rate.
    EXPECT_EQ(shown.fields.size(), 1u) << "no frame rate for audio";
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    // wave points into the record's format block, so it is good only until the record is deleted
    // below.
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(now->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 22050u);
    EXPECT_EQ(wave->wBitsPerSample, 8);
    EXPECT_EQ(wave->nChannels, 1);
    dshow::DeleteMediaTypeRecord(now);

    // Covers whichever encoders are available; with none, the loop checks nothing.
    for (const auto& encoder : dshow::AvailableAudioEncoders()) {
        ComPtr<IBaseFilter> compressor;
        ASSERT_EQ(dshow::CreateAudioCompressor(encoder, IID_IBaseFilter, compressor.PutVoid()), S_OK);
        // Here the frame is opened on the filter itself and not on a pin's interface, and no
        // format is chosen; only the offered choices matter.
        const DialogRequest formats = ShowPropertyFrame(compressor.Get());
        ASSERT_FALSE(formats.fields.empty()) << encoder.friendlyName;
        EXPECT_FALSE(formats.fields[0].choices.empty()) << encoder.friendlyName;
        if (encoder.codec == dshow::AudioCodec::Mp3) {
            EXPECT_NE(formats.fields[0].choices[0].find("kbit/s"), std::string::npos) << formats.fields[0].choices[0];
        }
    }
}

TEST(PropertyPages, FrameLeavesOutPagesItCannotMake)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    // The first ID belongs to no registered page. Putting it ahead of the real one shows that the
    // frame carries on after a page it cannot create.
    const CLSID pages[] = {MakeGuid("00000000-1111-2222-3333-444444444444"), CLSID_VideoProcAmpPropertyPage};
    testsupport::ScriptedDialogs dialogs;
    winapi::ScopedDialogService installed(dialogs);
    // The answer has to be queued before the frame opens, since the call below asks for it at
    // once.
    dialogs.ExpectResult(IDCANCEL);
    IUnknown* object = camera.Get();
    // Leaving out one page of two still counts as success, and the frame is shown once, with the
    // page that could be made.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, 2, pages, 0, 0, nullptr), S_OK);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].pages, std::vector<std::string>{"Video Proc Amp"});
}

} // namespace
