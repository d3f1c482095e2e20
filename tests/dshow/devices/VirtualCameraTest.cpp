/*
 * Drives the virtual camera through a real filter graph and checks what reaches a probe filter at
 * the other end. The fixture binds the camera and adds it to a graph; a test then picks a format
 * through IAMStreamConfig, renders the pin to a FrameProbe, runs the graph and reads back the
 * recorded frames. The counter drawn into the picture and the sample's time stamp tie a received
 * frame to the moment it was due. The order matters: the format is set before the pin is rendered,
 * and the graph is stopped before its frames are judged as a whole.
 */
#include "dshow/core/PropertyPageList.h"
#include "dshow/devices/DeviceTestSupport.h"
#include "dshow/devices/virtual/VirtualDevicePlug.h"
#include "support/MessageWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace devicetest;
using namespace std::chrono_literals;

namespace {

// Private message by which the graph tells the test's window that events wait in its queue; the
// message itself does not carry the event.
constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1;

// Members are built in the order they are declared, whatever the initialiser list shows: the
// environment variable first, then the graph, then the camera. The camera is looked up with the
// variable already set, and on destruction it is released before the graph and the environment.
class VirtualCameraGraph : public ::testing::Test {
protected:
    VirtualCameraGraph()
        : environment_("VIRTUAL_CAPTURE_DEVICES", "1"), camera(BindVideoDevice("Virtual Test Camera"))
    {
        // EXPECT rather than ASSERT, because the fatal form returns from the function and gtest
        // does not allow that in a constructor.
        EXPECT_EQ(graph.Add(camera.Get(), u"Camera"), S_OK);
    }

    // Both pins have their own IAMStreamConfig, so a format set through one of them says nothing
    // about the other.
    ComPtr<IAMStreamConfig> Config(const char16_t* pin = u"Capture")
    {
        return PinInterface<IAMStreamConfig>(camera.Get(), pin);
    }

    // Chooses the format and connects the pin of the category to a new probe.
    ComPtr<FrameProbe> Connect(const GUID& subtype, int width, int height, REFERENCE_TIME interval = 0,
                               const GUID& category = PIN_CATEGORY_CAPTURE)
    {
        // Two categories are told apart here: anything other than PIN_CATEGORY_CAPTURE is taken as
        // the preview pin.
        const char16_t* pinName = category == PIN_CATEGORY_CAPTURE ? u"Capture" : u"Preview";
        std::optional<dshow::MediaType> type = FindStreamCaps(Config(pinName).Get(), subtype, width, height, interval);
        EXPECT_TRUE(type);
        // ASSERT cannot be used in a function that returns a value, so a missing capability is
        // recorded above and null is returned. Callers check the probe before they go on.
        if (!type)
            return nullptr;
        // Set before Render, so that the connection is negotiated with the chosen format already
        // in place.
        EXPECT_EQ(Config(pinName)->SetFormat(&type->Get()), S_OK);
        // The probe is limited to the same subtype, so a connection in another format fails
        // instead of passing unnoticed.
        ComPtr<FrameProbe> probe(new FrameProbe(subtype));
        EXPECT_EQ(graph.Add(probe.Get(), category == PIN_CATEGORY_CAPTURE ? u"Capture probe" : u"Preview probe"),
                  S_OK);
        EXPECT_EQ(graph.Render(category, camera.Get(), probe.Get()), S_OK);
        return probe;
    }

    ScopedEnvironment environment_;
    CaptureGraph graph;
    ComPtr<IBaseFilter> camera;
};

// ConnectionMediaType fills a structure the caller owns but allocates the format block inside it.
// Hence the contents alone are freed, and not before the copy is taken.
dshow::MediaType ConnectionType(IBaseFilter* filter, const char16_t* pin)
{
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(PinNamed(filter, pin)->ConnectionMediaType(&type), S_OK);
    dshow::MediaType copy(type);
    dshow::FreeMediaTypeContents(type);
    return copy;
}

// Unlike ConnectionMediaType, GetFormat allocates the structure as well as its format block, so
// the whole record is deleted once it has been copied.
dshow::MediaType CurrentFormat(IAMStreamConfig* config)
{
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(config->GetFormat(&type), S_OK);
    dshow::MediaType copy(*type);
    dshow::DeleteMediaTypeRecord(type);
    return copy;
}

// Runs the graph until the probes have `count` frames each, then stops it.
void RunUntilFrames(CaptureGraph& graph, std::initializer_list<FrameProbe*> probes, std::size_t count)
{
    // Run may return S_FALSE while filters are still changing state, which is no failure; hence
    // SUCCEEDED instead of a comparison with S_OK.
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // The probes are waited for in turn, so the first may hold more than `count` frames by the
    // time the last has enough. The count is a minimum, not an exact number.
    for (FrameProbe* probe : probes)
        EXPECT_TRUE(probe->WaitForCount(count));
    ASSERT_EQ(graph.control->Stop(), S_OK);
}

// Frames carry readable counters that rise and stamps that rise, and the camera is paced
// by the clock: frame n of a run is due n frame intervals after its start and is never
// made earlier, so no frame is stamped before its number's time (a slow machine only
// makes frames later, and skips the ones it missed).
void ExpectPacedFrames(const std::vector<ProbedFrame>& frames, REFERENCE_TIME interval)
{
    // Matches the ten frames the callers wait for; fewer would say little about pacing.
    ASSERT_GE(frames.size(), 10u);
    // UNITS is one second in 100 ns steps, so this is 10,000 steps or 1 ms: the slack allowed for
    // the grain of the clock.
    constexpr REFERENCE_TIME kClockGrain = UNITS / 1000;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].counter) << "frame " << i << " carries no counter";
        ASSERT_TRUE(frames[i].timed);
        // The due time comes from the counter and not from the index, because skipped frames leave
        // gaps. At 30 frames a second the interval is 333,333, so a frame with counter 9 must be
        // stamped no earlier than 2,999,997 less the 1 ms of slack, even if it is only the seventh
        // to arrive.
        EXPECT_GE(frames[i].start + kClockGrain, REFERENCE_TIME(*frames[i].counter) * interval) << "frame " << i;
        if (i > 0) {
            // Strictly greater: a frame delivered twice fails, while a gap left by a skipped frame
            // passes.
            EXPECT_GT(*frames[i].counter, *frames[i - 1].counter);
            EXPECT_GT(frames[i].start, frames[i - 1].start);
        }
    }
}

// One format to stream. The name becomes the suffix of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct StreamCase {
    const char* name;
    GUID subtype;
    int width;
    int height;
    LONG frameBytes; // 0 for compressed frames
};

class VirtualCameraFormats : public VirtualCameraGraph, public ::testing::WithParamInterface<StreamCase> {};

} // namespace

TEST_P(VirtualCameraFormats, DeliversThePatternInRealTimeThroughTheGraph)
{
    const StreamCase& c = GetParam();
    ComPtr<FrameProbe> probe = Connect(c.subtype, c.width, c.height);
    ASSERT_TRUE(probe);
    // Read from the connected pin instead of taken from the parameters, so the checks below cover
    // what was really negotiated, including the frame interval used for pacing.
    const dshow::MediaType connected = ConnectionType(camera.Get(), u"Capture");
    EXPECT_EQ(connected->subtype, c.subtype);
    EXPECT_EQ(connected.VideoBitmapHeader()->biWidth, c.width);

    RunUntilFrames(graph, {probe.Get()}, 10);
    const std::vector<ProbedFrame> frames = probe->Frames();
    ExpectPacedFrames(frames, dshow::FrameIntervalOf(connected.Get()));
    // Raw frames have a fixed size, such as 640 * 480 * 2 = 614,400 bytes for YUY2. A compressed
    // frame varies with its content, so it only has to be non-empty.
    for (const ProbedFrame& frame : frames)
        if (c.frameBytes)
            EXPECT_EQ(frame.length, c.frameBytes);
        else
            EXPECT_GT(frame.length, 0);
}

// The RGB24 width gives rows of 1,920 bytes, already a multiple of four, so the plain product
// needs no row padding.
INSTANTIATE_TEST_SUITE_P(Formats, VirtualCameraFormats,
                         ::testing::Values(StreamCase{"YUY2", MEDIASUBTYPE_YUY2, 640, 480, 640 * 480 * 2},
                                           StreamCase{"RGB24", MEDIASUBTYPE_RGB24, 640, 480, 640 * 480 * 3},
                                           StreamCase{"RGB32", MEDIASUBTYPE_RGB32, 320, 240, 320 * 240 * 4},
                                           StreamCase{"MJPG", MEDIASUBTYPE_MJPG, 640, 480, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VirtualCameraGraph, StreamConfigReportsItsCapabilitiesAndKeepsTheChosenFormat)
{
    ComPtr<IAMStreamConfig> config = Config();
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    // 36 entries, so the valid indexes are 0 to 35; index 36 is tried after the loop.
    EXPECT_EQ(count, 4 * 9);
    // Both start at the opposite extreme, so the first entry replaces them. They collect areas in
    // pixels, from 19,200 for the smallest size to 2,073,600 for the largest.
    int smallest = INT32_MAX, largest = 0;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const dshow::MediaType offered(*type);
        // Each call allocates a new record, so it is freed inside the loop as soon as the copy
        // exists.
        dshow::DeleteMediaTypeRecord(type);
        EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
        // The shortest interval is the fastest rate: 166,666 steps for 60 frames a second, up to
        // 2,000,000 for 5. Intervals tried further down are judged against this range.
        EXPECT_EQ(caps.MinFrameInterval, UNITS / 60);
        EXPECT_EQ(caps.MaxFrameInterval, UNITS / 5);
        EXPECT_EQ(caps.MaxOutputSize.cx, offered.VideoBitmapHeader()->biWidth);
        EXPECT_EQ(caps.MaxOutputSize.cy, offered.VideoBitmapHeader()->biHeight);
        EXPECT_EQ(dshow::FrameIntervalOf(offered.Get()), UNITS / 30);
        smallest = std::min(smallest, caps.MaxOutputSize.cx * caps.MaxOutputSize.cy);
        largest = std::max(largest, caps.MaxOutputSize.cx * caps.MaxOutputSize.cy);
    }
    EXPECT_EQ(smallest, 160 * 120);
    EXPECT_EQ(largest, 1920 * 1080);
    // Starts as a non-null dummy, so that finding null afterwards proves the call wrote to it. The
    // pointer is never followed.
    AM_MEDIA_TYPE* none = reinterpret_cast<AM_MEDIA_TYPE*>(0x1);
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // One past the last index is answered with S_FALSE, the usual end of an enumeration, and not
    // with an error code.
    EXPECT_EQ(config->GetStreamCaps(count, &none, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
    EXPECT_EQ(none, nullptr);

    dshow::MediaType initial = CurrentFormat(config.Get());
    EXPECT_EQ(initial->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(initial.VideoBitmapHeader()->biWidth, 640);

    // Refused: a size it does not offer, a rate outside the range.
    std::optional<dshow::MediaType> odd = FindStreamCaps(config.Get(), MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_TRUE(odd);
    // The type is an offered one apart from this width, so the refusal can be put down to the
    // size.
    odd->FormatAs<VIDEOINFOHEADER>()->bmiHeader.biWidth = 321;
    EXPECT_EQ(config->SetFormat(&odd->Get()), VFW_E_INVALIDMEDIATYPE);
    // UNITS / 120 is 83,333, about half the shortest interval of 166,666.
    std::optional<dshow::MediaType> tooFast = FindStreamCaps(config.Get(), MEDIASUBTYPE_RGB24, 320, 240, UNITS / 120);
    EXPECT_EQ(config->SetFormat(&tooFast->Get()), VFW_E_INVALIDMEDIATYPE);
    // A refused call must leave the earlier format untouched, not half replaced.
    EXPECT_EQ(CurrentFormat(config.Get()), initial);

    // Kept before connection, applied on connection.
    std::optional<dshow::MediaType> chosen = FindStreamCaps(config.Get(), MEDIASUBTYPE_RGB24, 320, 240, UNITS / 15);
    ASSERT_EQ(config->SetFormat(&chosen->Get()), S_OK);
    EXPECT_EQ(dshow::FrameIntervalOf(CurrentFormat(config.Get()).Get()), UNITS / 15);
    // No subtype is given, so the probe does not narrow the choice: the RGB24 seen below comes
    // from the camera's stored format.
    ComPtr<FrameProbe> probe(new FrameProbe());
    ASSERT_EQ(graph.Add(probe.Get(), u"Probe"), S_OK);
    ASSERT_EQ(graph.Render(PIN_CATEGORY_CAPTURE, camera.Get(), probe.Get()), S_OK);
    const dshow::MediaType connected = ConnectionType(camera.Get(), u"Capture");
    EXPECT_EQ(connected->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(connected.VideoBitmapHeader()->biWidth, 320);
    EXPECT_EQ(dshow::FrameIntervalOf(connected.Get()), UNITS / 15);
    EXPECT_EQ(CurrentFormat(config.Get()), connected);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // The format is one the camera itself reported earlier, so the running graph is the reason for
    // the refusal and not the type.
    EXPECT_EQ(config->SetFormat(&initial.Get()), VFW_E_NOT_STOPPED);
    ASSERT_TRUE(probe->WaitForCount(10));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    // Frame 9 is due 9 / 15 = 0.6 s after the start, so a camera that ignored the chosen rate and
    // kept 30 a second would stamp its frames too early and fail here.
    ExpectPacedFrames(probe->Frames(), UNITS / 15);
}

// While connected, SetFormat needs the consent of the other pin. A type the probe refuses must
// leave the old connection working; one it accepts must change the connection in place, without a
// new Render.
TEST_F(VirtualCameraGraph, SetFormatWhileConnectedReconnectsWhenThePeerAcceptsIt)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    ASSERT_TRUE(probe);
    ComPtr<IAMStreamConfig> config = Config();

    std::optional<dshow::MediaType> rgb = FindStreamCaps(config.Get(), MEDIASUBTYPE_RGB24, 160, 120);
    EXPECT_EQ(config->SetFormat(&rgb->Get()), VFW_E_INVALIDMEDIATYPE) << "the probe takes YUY2 only";
    EXPECT_EQ(ConnectionType(camera.Get(), u"Capture")->subtype, MEDIASUBTYPE_YUY2);

    std::optional<dshow::MediaType> small = FindStreamCaps(config.Get(), MEDIASUBTYPE_YUY2, 160, 120);
    ASSERT_EQ(config->SetFormat(&small->Get()), S_OK);
    EXPECT_EQ(ConnectionType(camera.Get(), u"Capture").VideoBitmapHeader()->biWidth, 160);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(2));
    ASSERT_EQ(graph.control->Stop(), S_OK);
    // The last frame is measured, as it must have the new size: 160 * 120 * 2 = 38,400 bytes
    // against 153,600 for the first connection.
    EXPECT_EQ(probe->Frames().back().length, 160 * 120 * 2);
}

TEST_F(VirtualCameraGraph, CaptureAndPreviewPinsStreamSideBySide)
{
    ComPtr<FrameProbe> capture = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    // The two pins differ in subtype and size, so a format leaking from one to the other would
    // break a connection or a check. The 0 keeps the default rate, which the pacing checks below
    // take to be 30 a second.
    ComPtr<FrameProbe> preview = Connect(MEDIASUBTYPE_RGB24, 160, 120, 0, PIN_CATEGORY_PREVIEW);
    ASSERT_TRUE(capture && preview);
    RunUntilFrames(graph, {capture.Get(), preview.Get()}, 10);
    ExpectPacedFrames(capture->Frames(), UNITS / 30);
    ExpectPacedFrames(preview->Frames(), UNITS / 30);
}

TEST_F(VirtualCameraGraph, OffersTheInterfacesOfACaptureDevice)
{
    struct PinCase {
        const char16_t* name;
        GUID category;
    };
    for (const PinCase& c : {PinCase{u"Capture", PIN_CATEGORY_CAPTURE}, PinCase{u"Preview", PIN_CATEGORY_PREVIEW}}) {
        ComPtr<IPin> pin = PinNamed(camera.Get(), c.name);
        ASSERT_TRUE(pin);
        GUID category{};
        DWORD returned = 0;
        // The category is read through the pin's property set, the standard way for a graph
        // builder to tell capture from preview without relying on pin names.
        ASSERT_EQ(pin.As<IKsPropertySet>()->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                                sizeof category, &returned),
                  S_OK);
        EXPECT_EQ(category, c.category);
        EXPECT_TRUE(pin.As<IAMStreamConfig>());
        EXPECT_TRUE(pin.As<IAMDroppedFrames>());
        CAUUID pages{};
        ASSERT_EQ(pin.As<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
        ASSERT_EQ(pages.cElems, 1u);
        EXPECT_EQ(pages.pElems[0], CLSID_StreamConfigPropertyPage);
        // GetPages allocates the array and hands it to the caller, who must release it with
        // CoTaskMemFree.
        CoTaskMemFree(pages.pElems);
    }
    CAUUID pages{};
    ASSERT_EQ(camera.As<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], CLSID_VideoProcAmpPropertyPage);
    CoTaskMemFree(pages.pElems);
    EXPECT_FALSE(camera.As<IAMVfwCaptureDialogs>()) << "only the legacy camera has driver dialogs";
}

// Sets one control at a time on a running camera and measures the picture against a baseline taken
// with the defaults. The thresholds are differences from that baseline, so the test does not
// depend on the pattern's absolute brightness.
TEST_F(VirtualCameraGraph, TheProcessingAmplifierChangesThePicture)
{
    ComPtr<IAMVideoProcAmp> amplifier = camera.As<IAMVideoProcAmp>();
    ASSERT_TRUE(amplifier);
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 160, 120);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));

    // Mean luma of the bars, and the chroma of the bottom row, of a frame made after
    // everything set so far.
    auto look = [&] {
        // A frame already made may still show the old settings. Waiting for a number above those
        // accounted for now gives a picture drawn after the last Set.
        EXPECT_TRUE(probe->WaitForFrameNumberedAbove(FramesAccountedFor(camera.Get())));
        const std::vector<std::uint8_t> picture = probe->LatestPicture();
        double luma = 0;
        // YUY2 stores Y0 U Y1 V, so luma is at the even offsets and chroma at the odd ones. A
        // 160x120 picture has 38,400 bytes and so 19,200 luma samples.
        for (std::size_t i = 0; i < picture.size(); i += 2)
            luma += picture[i];
        // YUY2 pictures are stored top row first, so the last 320 bytes are the bottom row.
        const std::vector<std::uint8_t> bottom(picture.end() - 160 * 2, picture.end());
        return std::pair{luma / (picture.size() / 2), bottom};
    };
    // Mean difference of the U and V bytes at the same places in two rows. The bytes are widened
    // to int before the subtraction, so a negative difference does not wrap.
    auto chromaDistance = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        double sum = 0;
        for (std::size_t i = 1; i < a.size(); i += 2)
            sum += std::abs(a[i] - b[i]);
        return sum / (a.size() / 2);
    };
    // Mean distance from 128, the value of both chroma bytes for grey: near 0 for a colourless row
    // and larger the stronger its colours.
    auto chromaSpread = [](const std::vector<std::uint8_t>& row) {
        double sum = 0;
        for (std::size_t i = 1; i < row.size(); i += 2)
            sum += std::abs(row[i] - 128);
        return sum / (row.size() / 2);
    };

    const auto [plainLuma, plainRow] = look();
    // Without clear colours in the row to begin with, the saturation and hue checks below would
    // prove nothing.
    ASSERT_GT(chromaSpread(plainRow), 20);

    struct Case {
        LONG property;
        LONG value;
    };
    LONG min = 0, max = 0, step = 0, defaultValue = 0, flags = 0;
    for (const Case& c : {Case{VideoProcAmp_Brightness, 60}, Case{VideoProcAmp_Contrast, 40},
                          Case{VideoProcAmp_Saturation, 0}, Case{VideoProcAmp_Hue, 90},
                          Case{VideoProcAmp_Gamma, 300}, Case{VideoProcAmp_Gain, 60}}) {
        ASSERT_EQ(amplifier->GetRange(c.property, &min, &max, &step, &defaultValue, &flags), S_OK);
        // One above the maximum must be refused rather than clamped; the Get further down then has
        // to show the valid value set next.
        EXPECT_EQ(amplifier->Set(c.property, max + 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
        ASSERT_EQ(amplifier->Set(c.property, c.value, VideoProcAmp_Flags_Manual), S_OK);
        LONG value = 0;
        ASSERT_EQ(amplifier->Get(c.property, &value, &flags), S_OK);
        EXPECT_EQ(value, c.value);
        const auto [luma, row] = look();
        // Each control is judged by what it should move: luma for brightness, contrast, gamma and
        // gain, chroma for saturation and hue. With a plain mean of 100, brightness 60 would have
        // to give more than 140.
        switch (c.property) {
        case VideoProcAmp_Brightness:
            EXPECT_GT(luma, plainLuma + 40);
            break;
        case VideoProcAmp_Gamma:
        case VideoProcAmp_Gain:
            EXPECT_GT(luma, plainLuma + 15) << c.property;
            break;
        case VideoProcAmp_Contrast:
            EXPECT_LT(luma, plainLuma - 20);
            break;
        case VideoProcAmp_Saturation:
            EXPECT_LT(chromaSpread(row), 2);
            break;
        case VideoProcAmp_Hue:
            EXPECT_GT(chromaDistance(row, plainRow), 20);
            break;
        }
        // Back to the default, so the next control is compared with the plain picture and effects
        // do not add up.
        ASSERT_EQ(amplifier->Set(c.property, defaultValue, VideoProcAmp_Flags_Manual), S_OK);
    }

    // Gain alone has an automatic mode, in which the camera keeps its own level.
    ASSERT_EQ(amplifier->GetRange(VideoProcAmp_Gain, &min, &max, &step, &defaultValue, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Manual | VideoProcAmp_Flags_Auto);
    // A manual gain with a visible effect comes first; otherwise the automatic mode's return to
    // the plain level would show no change.
    ASSERT_EQ(amplifier->Set(VideoProcAmp_Gain, 60, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_GT(look().first, plainLuma + 15);
    // The 0 sent along with the automatic flag is not stored: Get below still reports the 60 set
    // by hand.
    ASSERT_EQ(amplifier->Set(VideoProcAmp_Gain, 0, VideoProcAmp_Flags_Auto), S_OK);
    LONG value = 0;
    ASSERT_EQ(amplifier->Get(VideoProcAmp_Gain, &value, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
    EXPECT_EQ(value, 60) << "the manual value waits for the manual mode";
    EXPECT_NEAR(look().first, plainLuma, 5.0) << "the moving parts alone differ";
    // Two different refusals: a known control without an automatic mode gives E_INVALIDARG, a
    // control the camera lacks gives E_PROP_ID_UNSUPPORTED.
    EXPECT_EQ(amplifier->Set(VideoProcAmp_Brightness, 0, VideoProcAmp_Flags_Auto), E_INVALIDARG);
    EXPECT_EQ(amplifier->Set(VideoProcAmp_Sharpness, 1, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
    ASSERT_EQ(graph.control->Stop(), S_OK);
}

TEST_F(VirtualCameraGraph, UnpluggingPostsDeviceLostAndStopsFramesUntilItIsPluggedBack)
{
    testsupport::MessageWindow window;
    // Set before the graph runs, so the notification for the unplug cannot be missed.
    ASSERT_EQ(graph.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_GRAPHNOTIFY, 0), S_OK);
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 320, 240);
    ComPtr<IVirtualDevicePlug> plug = camera.As<IVirtualDevicePlug>();
    ASSERT_TRUE(plug);
    // COM guarantees one IUnknown pointer per object, so this is the form in which the event's
    // first parameter can be compared with the camera.
    ComPtr<IUnknown> identity = camera.As<IUnknown>();

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(5));
    ASSERT_EQ(plug->Unplug(), S_OK);
    const std::size_t atUnplug = probe->Count();
    // Unplugging twice is harmless and answers S_FALSE. It must post nothing either, as the single
    // event expected below shows.
    EXPECT_EQ(plug->Unplug(), S_FALSE);
    ASSERT_TRUE(window.PumpUntil(1));
    // Draining empties the queue, so the second drain after the replug sees just the event of the
    // replug.
    std::vector<GraphEvent> events = DrainEvents(graph.events.Get());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_DEVICE_LOST);
    EXPECT_EQ(events[0].param1, reinterpret_cast<LONG_PTR>(identity.Get()));
    // The second parameter tells the two uses of EC_DEVICE_LOST apart: 0 when the device is gone,
    // 1 when it is back.
    EXPECT_EQ(events[0].param2, 0);

    // A frame under way at the unplug may still arrive; none after it.
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return probe->Count() <= atUnplug + 1; }, 400ms));
    // Taken after the quiet 400 ms, in which a camera running at 30 a second would have made about
    // twelve frames. It includes the possible late one, so the frames counted from here on belong
    // to the time after the replug.
    const std::size_t whileUnplugged = probe->Count();

    ASSERT_EQ(plug->Replug(), S_OK);
    ASSERT_TRUE(window.PumpUntil(2));
    events = DrainEvents(graph.events.Get());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_DEVICE_LOST);
    EXPECT_EQ(events[0].param2, 1);
    ASSERT_TRUE(probe->WaitForCount(whileUnplugged + 5)) << "streaming resumes after the replug";
    ASSERT_EQ(graph.control->Stop(), S_OK);
    const std::vector<ProbedFrame> frames = probe->Frames();
    // The frame before the gap is at index whileUnplugged - 1. The numbering must carry on past it
    // and not start again at the replug.
    EXPECT_GT(*frames.back().counter, *frames[whileUnplugged - 1].counter);
}

TEST_F(VirtualCameraGraph, FramesASlowConsumerMissesAreCountedAsDropped)
{
    ComPtr<FrameProbe> probe = Connect(MEDIASUBTYPE_YUY2, 160, 120);
    probe->SleepInReceive(100ms); // three frame times and more
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(probe->WaitForCount(5));
    // Looked at while the camera's thread is inside the probe with a frame: every frame
    // before that one was delivered or counted as dropped, each once.
    probe->Shut();
    // From here the camera's thread is stuck in the probe, so the two counters and the frame list
    // cannot move between the reads below and describe the same moment.
    ASSERT_TRUE(probe->WaitUntilHeld());
    ComPtr<IAMDroppedFrames> dropped = PinInterface<IAMDroppedFrames>(camera.Get(), u"Capture");
    LONG lost = 0, delivered = 0;
    EXPECT_EQ(dropped->GetNumDropped(&lost), S_OK);
    EXPECT_EQ(dropped->GetNumNotDropped(&delivered), S_OK);
    const std::vector<ProbedFrame> frames = probe->Frames();
    // Opened before Stop, so that the streaming thread is free to leave the probe when the graph
    // stops.
    probe->Open();
    ASSERT_EQ(graph.control->Stop(), S_OK);

    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(std::size_t(delivered), frames.size() - 1) << "all but the frame inside";
    // Counters start at 0, so the number of the frame held is also the number of frames before it.
    // If it carries 16 and four were delivered, twelve must have been dropped.
    EXPECT_EQ(lost + delivered, LONG(*frames.back().counter));
    EXPECT_GT(lost, delivered);
}
