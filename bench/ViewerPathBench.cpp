// What the viewer costs as a user runs it: the real main window (TForm1 and its capture
// control `cap`), "開始" pressed so the 1 ms timer asks for a frame on every tick, and
// "邊緣化" (edge detection) chosen, at 720p30 and at 1080p30 from an MJPEG camera, beside the
// preview alone in the same run. Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
//
// BM_Viewer/<camera>: the share of one core the whole process takes, the same window in
// three modes, measured VIEWER_BENCH_SECONDS seconds each (10 by default) in turn, for
// VIEWER_BENCH_ROUNDS rounds (3); the medians, and the viewer's share over the preview's:
//   preview  - frame grabbing off (WantBitmaps false, no grabber in the graph): the preview;
//   idle     - the viewer as it starts: the grabber in the graph, the caption counting;
//   viewer   - timer on, edge detection on every frame, Image1 showing the result.
// The cameras replay pictures made before the run (the test pattern; encoded once for
// MJPEG), as a real camera hands over what its sensor and encoder made at no cost to the
// process. The Virtual Test Camera, which draws every frame itself, is measured too, as the
// program runs on a machine without a camera.
//
// BM_ViewerStages/<camera>: the window thread's CPU per frame for each stage of the viewer's
// own path, on the real window and control with a frame its camera sent: grab copy (the
// grabber callback keeping the buffer), bitmap (the control's WM_SAMPLECAPTURED handling:
// the format, the TCapturedBitmap, StretchDIBits), effect (edge detection), image box
// (Image1 taking its copy, then painting it into its 352x258 box).
//
// BM_TimerTicks: what the 1 ms timer costs with no frame waiting (the preview stopped):
// ticks per second and the share of a core with the timer on, against off; beside it the
// CPU a bare thread spends to sleep 1 ms and wake up again, the floor of any 1 ms tick.
#include "app/FrameEffects.h"
#include "app/set_Link.h"
#include "app/webcam_1.h"
#include "com/OleAuto.h"
#include "dshow/core/DShow.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/devices/DeviceProvider.h"
#include "dshow/devices/virtual/TestPatternSource.h"
#include "support/ScriptedDialogs.h"

#include "CpuTime.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;
using dshow::VideoSubtype;

struct Camera {
    const char* name; // the catalogue's friendly name
    VideoSubtype subtype;
    int width;
    int height;
    bool replays; // false: the Virtual Test Camera, which draws every frame
    double goal;  // the viewer's share of one core it is meant to stay within, 0 for none
};

const Camera kCameras[] = {
    {"Replaying Camera 720p YUY2", VideoSubtype::YUY2, 1280, 720, true, 6},
    {"Replaying Camera 1080p MJPEG", VideoSubtype::MJPG, 1920, 1080, true, 12},
    {"Virtual Test Camera", VideoSubtype::YUY2, 1280, 720, false, 0},
};

// A positive count from the environment, or the default.
int Setting(const char* name, int otherwise)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : otherwise;
    return value > 0 ? value : otherwise;
}

int MeasureSeconds() { return Setting("VIEWER_BENCH_SECONDS", 10); }
int Rounds() { return Setting("VIEWER_BENCH_ROUNDS", 3); }

void RunFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        RunFor(5);
    }
    return true;
}

dshow::MediaType CameraType(const Camera& camera)
{
    const GUID subtype = camera.subtype == VideoSubtype::MJPG ? MEDIASUBTYPE_MJPG : MEDIASUBTYPE_YUY2;
    return dshow::MakeVideoType(subtype, camera.width, camera.height, camera.subtype == VideoSubtype::MJPG ? 24 : 16,
                                dshow::DescribeVideoSubtype(subtype).compression, UNITS / 30);
}

// Cameras that replay thirty pictures of the test pattern, made when the camera is first
// used, at 30 frames a second.
class ReplayingCameras final : public dshow::DeviceProvider {
public:
    std::vector<dshow::DeviceDescription> ListDevices() override
    {
        std::vector<dshow::DeviceDescription> devices;
        for (const Camera& camera : kCameras) {
            if (!camera.replays)
                continue;
            const std::u16string name = Utf8ToUtf16(camera.name);
            devices.push_back({u"@device:bench:" + name, name, {}, [this, &camera](REFIID riid, void** ppv) {
                                   auto source = MakeComObject<dshow::test::TestSource>(
                                       std::vector<dshow::MediaType>{CameraType(camera)}, std::chrono::microseconds(33333));
                                   source->Out().ReplayFrames(Pictures(camera));
                                   return source->QueryInterface(riid, ppv);
                               }});
        }
        return devices;
    }

private:
    const std::vector<std::vector<BYTE>>& Pictures(const Camera& camera)
    {
        std::lock_guard lock(lock_);
        std::vector<std::vector<BYTE>>& pictures = pictures_[camera.name];
        if (!pictures.empty())
            return pictures;
        auto source = dshow::TestPatternSource::Create(camera.subtype, camera.width, camera.height);
        for (std::uint32_t i = 0; source && i < 30; ++i) {
            std::vector<BYTE> picture(source->MaxFrameSize());
            picture.resize(source->Render(i, picture.data(), picture.size()));
            pictures.push_back(std::move(picture));
        }
        return pictures;
    }

    std::mutex lock_;
    std::map<std::string, std::vector<std::vector<BYTE>>> pictures_;
};

// The control's own parts that the stage measurement drives directly.
struct ControlParts : TVideoCapture {
    static constexpr auto Callback = &ControlParts::GrabberCB;
    static constexpr auto CameraFilter = &ControlParts::VCapFilter;
};

// Frames the camera delivered so far (its capture pin's count).
long CameraFrames()
{
    const ComPtr<IBaseFilter>& camera = Form1->cap->*ControlParts::CameraFilter;
    ComPtr<IPin> pin;
    if (!camera || camera->FindPin(u"Capture", pin.Put()) != S_OK)
        return -1;
    LONG delivered = -1;
    if (auto dropped = pin.As<IAMDroppedFrames>())
        dropped->GetNumNotDropped(&delivered);
    return delivered;
}

// Frames shown in Image1 since the program started (the form's handler, counted after it).
int framesShown = 0;

bool ShowCamera(const Camera& camera, bool grabbing)
{
    Form1->Timer1->Enabled = false;
    Form1->RadioGroup1->ItemIndex = -1;
    GraphConfig->VCapSource = camera.name;
    GraphConfig->WantBitmaps = grabbing;
    GraphConfig->VCapMode = {};
    if (!camera.replays) {
        GraphConfig->VCapMode.MediaSubType = MEDIASUBTYPE_YUY2;
        GraphConfig->VCapMode.Width = camera.width;
        GraphConfig->VCapMode.Height = camera.height;
        GraphConfig->VCapMode.Bits = 16;
    }
    Form1->cap->RestoreGraph(GraphConfig);
    const long before = CameraFrames();
    return PumpUntil([&] { return CameraFrames() > before + 10; });
}

enum class Mode { Preview, Idle, Viewer };
constexpr Mode kModes[] = {Mode::Preview, Mode::Idle, Mode::Viewer};
constexpr const char* kModeNames[] = {"preview", "idle", "viewer"};

// Puts the window in a mode; false when its frames do not come.
bool Enter(const Camera& camera, Mode mode)
{
    if (!ShowCamera(camera, mode != Mode::Preview))
        return false;
    if (mode == Mode::Viewer) {
        Form1->RadioGroup1->ItemIndex = feEdges;
        Form1->Button1->Click();
        const int before = framesShown;
        if (!PumpUntil([&] { return framesShown > before + 10; }))
            return false;
    }
    RunFor(1000);
    return true;
}

struct Share {
    double core = 0;     // % of one core, whole process
    double window = 0;   // % of one core, the window thread
    double cameraFps = 0;
    double shownFps = 0;
};

Share Measure(int seconds)
{
    const long cameraBefore = CameraFrames();
    const int shownBefore = framesShown;
    const double cpuStart = ProcessCpuSeconds(), windowStart = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunFor(seconds * 1000);
    const double elapsed = double(wall.nsecsElapsed()) * 1e-9;
    return {(ProcessCpuSeconds() - cpuStart) / elapsed * 100, (ThreadCpuSeconds() - windowStart) / elapsed * 100,
            double(CameraFrames() - cameraBefore) / elapsed, double(framesShown - shownBefore) / elapsed};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Each round measures the three modes one after the other, so that what else the machine
// does weighs on all three alike; the medians of the rounds are reported, and the viewer's
// share against the preview's of the same round.
void BM_Viewer(benchmark::State& state, const Camera& camera)
{
    std::vector<double> core[3], window[3], ratio;
    std::vector<double> cameraFps, shownFps;
    for (auto _ : state)
        for (int round = 0; round < Rounds(); ++round) {
            Share shares[3];
            for (Mode mode : kModes) {
                if (!Enter(camera, mode)) {
                    state.SkipWithError("the camera's frames do not come");
                    return;
                }
                shares[int(mode)] = Measure(MeasureSeconds());
                core[int(mode)].push_back(shares[int(mode)].core);
                window[int(mode)].push_back(shares[int(mode)].window);
            }
            ratio.push_back(shares[int(Mode::Viewer)].core / shares[int(Mode::Preview)].core);
            cameraFps.push_back(shares[int(Mode::Viewer)].cameraFps);
            shownFps.push_back(shares[int(Mode::Viewer)].shownFps);
        }
    Form1->Timer1->Enabled = false;
    Form1->RadioGroup1->ItemIndex = -1;
    for (Mode mode : kModes) {
        state.counters[std::string(kModeNames[int(mode)]) + "_%"] = Median(core[int(mode)]);
        state.counters[std::string(kModeNames[int(mode)]) + "_window_%"] = Median(window[int(mode)]);
    }
    state.counters["viewer/preview"] = Median(ratio);
    state.counters["camera_fps"] = Median(cameraFps);
    state.counters["shown_fps"] = Median(shownFps);
    if (camera.goal > 0)
        state.counters["goal_%"] = camera.goal;
}

void BM_ViewerStages(benchmark::State& state, const Camera& camera)
{
    if (!ShowCamera(camera, true)) {
        state.SkipWithError("the camera does not preview");
        return;
    }
    TVideoCapture* cap = Form1->cap;
    TSampleGrabberCB* callback = cap->*ControlParts::Callback;
    const TBitmapCapturedEvent formHandler = cap->OnBitmapGrabbed;
    // A frame of the camera in the grabber's buffer, then no more streaming.
    bool grabbed = false;
    cap->OnBitmapGrabbed = [&](TCapturedBitmap*) { grabbed = true; };
    cap->CaptureFrame();
    if (!PumpUntil([&] { return grabbed; })) {
        cap->OnBitmapGrabbed = formHandler;
        state.SkipWithError("no frame was grabbed");
        return;
    }
    cap->StopPreview();
    const std::vector<std::uint8_t> frame(callback->Buffer.begin(), callback->Buffer.begin() + callback->BufferSize);

    // The grab copy: the callback as the streaming thread runs it, on a callback of its own
    // whose messages go nowhere.
    TSampleGrabberCB copier;
    double copy = 0, bitmap = 0, effect = 0, imageCopy = 0, paint = 0;
    double handlerStart = 0, handlerEnd = 0;
    Form1->RadioGroup1->ItemIndex = feEdges;
    cap->OnBitmapGrabbed = [&](TCapturedBitmap* captured) {
        // The form's handler, its two steps timed apart.
        handlerStart = ThreadCpuSeconds();
        const bool shown = ApplyFrameEffect(*captured, Form1->RadioGroup1->ItemIndex);
        const double effectEnd = ThreadCpuSeconds();
        if (shown)
            Form1->Image1->Picture->Assign(captured);
        handlerEnd = ThreadCpuSeconds();
        effect += effectEnd - handlerStart;
        imageCopy += handlerEnd - effectEnd;
    };
    for (int i = 0; i < 3; ++i) // the first frame of a size sets things up
        SendMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(callback), 0);
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        copier.GrabNext = true;
        copier.BufferCB(0, const_cast<BYTE*>(frame.data()), static_cast<LONG>(frame.size()));
        const double t1 = ThreadCpuSeconds();
        SendMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(callback), 0);
        const double t2 = ThreadCpuSeconds();
        Form1->Image1->Repaint();
        const double t3 = ThreadCpuSeconds();
        copy += t1 - t0;
        bitmap += (t2 - t1) - (handlerEnd - handlerStart);
        paint += t3 - t2;
    }
    // The form's own handler, untouched, for comparison with the two steps above.
    double formHandlerCpu = 0;
    cap->OnBitmapGrabbed = [&](TCapturedBitmap* captured) {
        const double start = ThreadCpuSeconds();
        formHandler(captured);
        formHandlerCpu += ThreadCpuSeconds() - start;
    };
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        SendMessage(cap->Handle, WM_SAMPLECAPTURED, reinterpret_cast<WPARAM>(callback), 0);
    cap->OnBitmapGrabbed = formHandler;
    Form1->RadioGroup1->ItemIndex = -1;

    const double n = double(state.iterations());
    state.counters["grab_copy_ms"] = copy * 1e3 / n;
    state.counters["bitmap_ms"] = bitmap * 1e3 / n;
    state.counters["effect_ms"] = effect * 1e3 / n;
    state.counters["image_copy_ms"] = imageCopy * 1e3 / n;
    state.counters["image_paint_ms"] = paint * 1e3 / n;
    state.counters["sum_ms"] = (copy + bitmap + effect + imageCopy + paint) * 1e3 / n;
    state.counters["form_handler_ms"] = formHandlerCpu * 1e3 / n;
}

// The CPU a thread spends to sleep 1 ms and wake, `seconds` long: what any 1 ms tick costs
// this machine before the tick does anything.
double WakeFloorMicroseconds(int seconds)
{
    double perWake = 0;
    std::thread sleeper([&] {
        const double start = ThreadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        long wakes = 0;
        for (; wall.elapsed() < seconds * 1000; ++wakes) {
            const timespec millisecond{0, 1000000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &millisecond, nullptr);
        }
        perWake = (ThreadCpuSeconds() - start) / double(wakes) * 1e6;
    });
    sleeper.join();
    return perWake;
}

void BM_TimerTicks(benchmark::State& state)
{
    Form1->cap->StopPreview();
    Form1->Timer1->Enabled = false;
    long ticks = 0;
    const TNotifyEvent tick = Form1->Timer1->OnTimer;
    Form1->Timer1->OnTimer = [&](TObject* sender) {
        ++ticks;
        tick(sender);
    };
    for (auto _ : state) {
        const double off = Measure(MeasureSeconds()).core;
        Form1->Timer1->Enabled = true;
        QElapsedTimer wall;
        wall.start();
        const long ticksBefore = ticks;
        const double on = Measure(MeasureSeconds()).core;
        const double perSecond = double(ticks - ticksBefore) / (double(wall.nsecsElapsed()) * 1e-9);
        Form1->Timer1->Enabled = false;
        state.counters["ticks/s"] = perSecond;
        state.counters["core_%_off"] = off;
        state.counters["core_%_on"] = on;
        state.counters["us/tick"] = perSecond > 0 ? (on - off) / 100 / perSecond * 1e6 : 0.0;
        state.counters["wake_floor_us"] = WakeFloorMicroseconds(MeasureSeconds());
    }
    Form1->Timer1->OnTimer = tick;
}

void RegisterBenchmarks()
{
    for (const Camera& camera : kCameras) {
        const std::string name = camera.name;
        benchmark::RegisterBenchmark(("BM_Viewer/" + name).c_str(), BM_Viewer, camera)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("BM_ViewerStages/" + name).c_str(), BM_ViewerStages, camera)
            ->Iterations(60)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_TimerTicks", BM_TimerTicks)->Iterations(1)->Unit(benchmark::kSecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VIRTUAL_CAPTURE_DEVICES", "camera", 0);
    testsupport::ScriptedDialogs dialogs; // nothing waits for a person
    winapi::ScopedDialogService quiet(dialogs);
    TApplication application;
    dshow::RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, std::make_shared<ReplayingCameras>());
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Form1->Show();
    const TBitmapCapturedEvent formHandler = Form1->cap->OnBitmapGrabbed;
    Form1->cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        formHandler(bitmap);
        ++framesShown;
    };

    RegisterBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form1->Timer1->Enabled = false;
    Form1->cap->OnBitmapGrabbed = formHandler;
    return 0;
}
