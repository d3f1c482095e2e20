// Per-frame cost of the preview path as the capture control builds it, at 1280x720 YUY2:
// the "Virtual Benchmark Camera" (frames as fast as it can) -> Smart Tee -> Colour Space
// Converter to RGB24 (put in by intelligent connect) -> Sample Grabber -> Video Renderer
// hand-off without a window. One iteration is one frame reaching the renderer. Afterwards
// the YUY2 -> RGB24 conversion alone runs through the ffmpeg command line over as many
// frames as the path delivered.
//
// The camera never waits, so it makes more frames than the preview takes; the Smart Tee
// drops the rest. The counters split the CPU between the camera's thread and the preview
// thread so the cost of one delivered frame can be told apart from the camera's surplus.
#include "com/ComObject.h"
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/filters/VideoRenderer.h"
#include "dshow/media/VideoSubtype.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr LONG kRgb24FrameBytes = kWidth * kHeight * 3;
constexpr int kWarmUpFrames = 10;
constexpr auto kFrameTimeout = 5s;

double Seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) * 1e-9; }

double ClockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return Seconds(now);
}

double ChildrenCpuSeconds()
{
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Counts the grabber's frames and reads the streaming thread's own CPU clock on each, so
// the preview thread's share of the process CPU is known exactly.
class FrameCounter final : public ComObject<ISampleGrabberCB> {
public:
    struct Snapshot {
        std::uint64_t frames = 0;
        std::uint64_t wrongSize = 0;
        double previewThreadCpu = 0; // seconds, at the latest frame
    };

    HRESULT SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
    HRESULT BufferCB(double, BYTE* buffer, LONG length) override
    {
        benchmark::DoNotOptimize(buffer);
        const double cpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        bool reached = false;
        {
            std::lock_guard guard(lock_);
            ++now_.frames;
            if (length != kRgb24FrameBytes)
                ++now_.wrongSize;
            now_.previewThreadCpu = cpu;
            reached = now_.frames == target_;
        }
        // Only the frame waited for wakes the benchmark thread.
        if (reached)
            arrived_.notify_one();
        return S_OK;
    }

    Snapshot Now() const
    {
        std::lock_guard guard(lock_);
        return now_;
    }
    bool WaitFor(std::uint64_t frames)
    {
        std::unique_lock guard(lock_);
        target_ = frames;
        return arrived_.wait_for(guard, kFrameTimeout, [&] { return now_.frames >= frames; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    Snapshot now_;
    std::uint64_t target_ = 0;
};

// Keeps the calling thread, and every thread it starts meanwhile, on the CPU it runs on.
class PinnedToOneCpu {
public:
    PinnedToOneCpu()
    {
        saved_ = sched_getaffinity(0, sizeof previous_, &previous_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToOneCpu()
    {
        if (saved_)
            sched_setaffinity(0, sizeof previous_, &previous_);
    }
    PinnedToOneCpu(const PinnedToOneCpu&) = delete;
    PinnedToOneCpu& operator=(const PinnedToOneCpu&) = delete;
    bool Pinned() const { return pinned_; }

private:
    cpu_set_t previous_{};
    bool saved_ = false;
    bool pinned_ = false;
};

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (previous_)
            setenv(name_.c_str(), previous_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

ComPtr<IBaseFilter> Create(const CLSID& clsid)
{
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid())))
        return nullptr;
    return filter;
}

ComPtr<IBaseFilter> BindBenchmarkCamera()
{
    ScopedEnvironment devices("VIRTUAL_CAPTURE_DEVICES", "benchcamera");
    ComPtr<ICreateDevEnum> enumerator;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                enumerator.PutVoid())) ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK)
        return nullptr;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) != S_OK)
            continue;
        VARIANT name;
        VariantInit(&name);
        const bool wanted = bag->Read(u"FriendlyName", &name, nullptr) == S_OK && name.vt == VT_BSTR &&
                            Utf16ToUtf8(name.bstrVal) == "Virtual Benchmark Camera";
        VariantClear(&name);
        ComPtr<IBaseFilter> camera;
        if (wanted && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid()) == S_OK)
            return camera;
    }
    return nullptr;
}

ComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* name)
{
    ComPtr<IPin> pin;
    filter->FindPin(name, pin.Put());
    return pin;
}

// The camera's YUY2 1280x720 capability, as its stream configuration offers it.
std::optional<dshow::MediaType> Yuy2Capability(IAMStreamConfig* config)
{
    int count = 0, size = 0;
    if (config->GetNumberOfCapabilities(&count, &size) != S_OK || size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK)
            continue;
        dshow::MediaType found(*type);
        dshow::DeleteMediaTypeRecord(type);
        const BITMAPINFOHEADER* bitmap = found.VideoBitmapHeader();
        if (found->subtype == MEDIASUBTYPE_YUY2 && bitmap && bitmap->biWidth == kWidth &&
            std::abs(bitmap->biHeight) == kHeight)
            return found;
    }
    return std::nullopt;
}

bool HasFilterOfClass(IGraphBuilder* graph, const CLSID& clsid)
{
    ComPtr<IEnumFilters> filters;
    if (graph->EnumFilters(filters.Put()) != S_OK)
        return false;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        CLSID found{};
        if (filter->GetClassID(&found) == S_OK && found == clsid)
            return true;
    }
    return false;
}

// The graph under test, built through the class table and the capture graph builder as
// the application does it.
class PreviewGraph {
public:
    PreviewGraph() { error_ = Build(); }
    ~PreviewGraph()
    {
        if (control)
            control->Stop();
        if (grabber)
            grabber->SetCallback(nullptr, 1);
        // Filters leave the graph so that their connections, and the references these
        // hold, go with it.
        std::vector<ComPtr<IBaseFilter>> all;
        ComPtr<IEnumFilters> filters;
        if (graph && graph->EnumFilters(filters.Put()) == S_OK) {
            ComPtr<IBaseFilter> filter;
            while (filters->Next(1, filter.Put(), nullptr) == S_OK)
                all.push_back(filter);
        }
        for (const auto& filter : all)
            graph->RemoveFilter(filter.Get());
    }
    PreviewGraph(const PreviewGraph&) = delete;
    PreviewGraph& operator=(const PreviewGraph&) = delete;

    // Empty when the graph stands.
    const std::string& Error() const { return error_; }

    LONG CameraFrames() const
    {
        LONG delivered = 0;
        return produced && produced->GetNumNotDropped(&delivered) == S_OK ? delivered : -1;
    }
    std::uint64_t RendererFrames() const { return renderer ? renderer->Frames().FramesPublished() : 0; }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IAMDroppedFrames> produced;
    ComPtr<FrameCounter> counter = MakeComObject<FrameCounter>();
    dshow::VideoRenderer* renderer = nullptr;

private:
    std::string Build()
    {
        dshow::RegisterClasses();
        ComPtr<ICaptureGraphBuilder2> builder;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    graph.PutVoid())) ||
            FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICaptureGraphBuilder2, builder.PutVoid())) ||
            builder->SetFiltergraph(graph.Get()) != S_OK)
            return "no filter graph or capture graph builder";
        control = graph.As<IMediaControl>();

        ComPtr<IBaseFilter> camera = BindBenchmarkCamera();
        if (!camera)
            return "the Virtual Benchmark Camera is not listed";
        ComPtr<IBaseFilter> tee = Create(CLSID_SmartTee);
        ComPtr<IBaseFilter> grabberFilter = Create(CLSID_SampleGrabber);
        ComPtr<IBaseFilter> rendererFilter = Create(CLSID_VideoRenderer);
        if (!tee || !grabberFilter || !rendererFilter)
            return "a filter class is missing";
        if (graph->AddFilter(camera.Get(), u"Camera") != S_OK || graph->AddFilter(tee.Get(), u"Smart Tee") != S_OK ||
            graph->AddFilter(grabberFilter.Get(), u"Grabber") != S_OK ||
            graph->AddFilter(rendererFilter.Get(), u"Video Renderer") != S_OK)
            return "AddFilter failed";
        renderer = dynamic_cast<dshow::VideoRenderer*>(rendererFilter.Get());

        ComPtr<IPin> capture = PinNamed(camera.Get(), u"Capture");
        if (!capture)
            return "the camera has no Capture pin";
        auto config = capture.As<IAMStreamConfig>();
        produced = capture.As<IAMDroppedFrames>();
        std::optional<dshow::MediaType> format = config ? Yuy2Capability(config.Get()) : std::nullopt;
        if (!format || config->SetFormat(&format->Get()) != S_OK)
            return "the camera does not take YUY2 1280x720";

        grabber = grabberFilter.As<ISampleGrabber>();
        AM_MEDIA_TYPE rgb24{};
        rgb24.majortype = MEDIATYPE_Video;
        rgb24.subtype = MEDIASUBTYPE_RGB24;
        if (!grabber || grabber->SetMediaType(&rgb24) != S_OK || grabber->SetCallback(counter.Get(), 1) != S_OK)
            return "the Sample Grabber refused RGB24 or the callback";

        // The camera's own preview pin would leave the tee out; the tee's preview output
        // is what the application previews from when it also captures.
        if (FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, tee.Get())))
            return "camera -> Smart Tee did not connect";
        if (FAILED(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, tee.Get(), grabberFilter.Get(),
                                         rendererFilter.Get())))
            return "Smart Tee -> Sample Grabber -> Video Renderer did not connect";
        if (!HasFilterOfClass(graph.Get(), CLSID_Colour))
            return "intelligent connect put no Colour Space Converter in";
        AM_MEDIA_TYPE connected{};
        if (grabber->GetConnectedMediaType(&connected) != S_OK)
            return "the grabber is not connected";
        const dshow::MediaType grabbed(connected);
        dshow::FreeMediaTypeContents(connected);
        if (grabbed->subtype != MEDIASUBTYPE_RGB24)
            return "the grabber gets no RGB24";
        return {};
    }

    std::string error_;
};

// What a run measured, for the comparison with ffmpeg afterwards.
struct PathRun {
    std::uint64_t frames = 0;
    double wall = 0;
    double cpu = 0;
    // One delivered frame without the camera's surplus: the preview thread's CPU plus
    // one camera frame, in seconds.
    double cpuPerFrameAlone = 0;
};
std::map<std::string, PathRun>& PathRuns()
{
    static std::map<std::string, PathRun> runs;
    return runs;
}

void RunPreviewPath(benchmark::State& state, const char* name, bool oneCpu)
{
    std::optional<PinnedToOneCpu> pin;
    if (oneCpu && !pin.emplace().Pinned()) {
        state.SkipWithError("could not pin the process to one CPU");
        return;
    }
    PreviewGraph path;
    if (!path.Error().empty()) {
        state.SkipWithError(path.Error().c_str());
        return;
    }
    if (FAILED(path.control->Run()) || !path.counter->WaitFor(kWarmUpFrames)) {
        state.SkipWithError("no frames reached the grabber");
        return;
    }

    const FrameCounter::Snapshot first = path.counter->Now();
    const LONG cameraFirst = path.CameraFrames();
    const std::uint64_t rendererFirst = path.RendererFrames();
    const double mainFirst = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processFirst = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wallFirst = std::chrono::steady_clock::now();
    std::uint64_t next = first.frames;
    for (auto _ : state) {
        if (!path.counter->WaitFor(++next)) {
            state.SkipWithError("the preview path stalled");
            break;
        }
    }
    const FrameCounter::Snapshot last = path.counter->Now();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFirst).count();
    const double process = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processFirst;
    const double main = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - mainFirst;
    const LONG cameraFrames = path.CameraFrames() - cameraFirst;
    const std::uint64_t rendererFrames = path.RendererFrames() - rendererFirst;
    path.control->Stop();
    if (state.error_occurred())
        return;
    if (last.wrongSize != 0) {
        state.SkipWithError("the grabber got frames that are no RGB24 1280x720");
        return;
    }

    // The frames counted are the iterations; the last frame waited for arrived before the
    // clocks were read, so the CPU and wall times cover them.
    const auto frames = double(state.iterations());
    // Between snapshots the preview thread only ran the path: converter, grabber, renderer.
    // A frame or two may have come after the last iteration; its own clock covers them.
    const auto previewFrames = double(std::max<std::uint64_t>(1, last.frames - first.frames));
    const double previewPerFrame = (last.previewThreadCpu - first.previewThreadCpu) / previewFrames;
    const double preview = previewPerFrame * frames;
    const double camera = process - preview - main;
    state.SetItemsProcessed(state.iterations());
    state.counters["cpu_ms/frame"] = process * 1e3 / frames;
    state.counters["fps/cpu"] = frames / process;
    state.counters["preview_ms/frame"] = previewPerFrame * 1e3;
    state.counters["camera_ms/camframe"] = cameraFrames > 0 ? camera * 1e3 / cameraFrames : 0;
    state.counters["camframes/frame"] = cameraFrames / frames;
    state.counters["rendered/frame"] = double(rendererFrames) / frames;
    // A camera that made exactly one frame per preview frame: what one core could carry.
    if (cameraFrames > 0)
        state.counters["fps_1core_est"] = 1.0 / (previewPerFrame + camera / cameraFrames);
    PathRuns()[name] = {static_cast<std::uint64_t>(state.iterations()), wall, process,
                        previewPerFrame + (cameraFrames > 0 ? camera / cameraFrames : 0)};
}

void BM_PreviewPath_720pYuy2(benchmark::State& state) { RunPreviewPath(state, "BM_PreviewPath_720pYuy2", false); }
void BM_PreviewPath_720pYuy2_OneCpu(benchmark::State& state)
{
    RunPreviewPath(state, "BM_PreviewPath_720pYuy2_OneCpu", true);
}
// Runs for a fixed time; the CPU column is the whole process's, every thread included.
BENCHMARK(BM_PreviewPath_720pYuy2)
    ->MinTime(5.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// Every thread of the graph on the one CPU the benchmark started on.
BENCHMARK(BM_PreviewPath_720pYuy2_OneCpu)
    ->MinTime(5.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

struct Timing {
    double wall = -1; // seconds
    double cpu = -1;  // seconds of CPU of the children run meanwhile
};

Timing RunCommand(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0)
        return {};
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ChildrenCpuSeconds() - cpuStart};
}

// ffmpeg converts as many frames of the same test pattern as each run of the path
// delivered. Its time includes start-up and reading the file, so it also runs once
// without conversion to show what the conversion alone costs it.
void CompareWithFfmpeg()
{
    if (PathRuns().empty())
        return;
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        std::printf("ffmpeg not found: comparison skipped\n");
        return;
    }
    constexpr int kDistinctFrames = 30; // looped by ffmpeg up to the frame count
    const auto file =
        std::filesystem::temp_directory_path() / ("preview_path_bench_" + std::to_string(getpid()) + ".yuv");
    struct Remove {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove(path); }
    } cleanup{file};
    {
        dshow::TestPattern pattern(kWidth, kHeight);
        std::vector<uint8_t> frame(dshow::ImageSize(dshow::VideoSubtype::YUY2, kWidth, kHeight));
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < kDistinctFrames; ++i) {
            pattern.RenderYuy2(uint32_t(i), frame.data());
            out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
        if (!out) {
            std::printf("could not write %s: comparison skipped\n", file.c_str());
            return;
        }
    }

    auto row = [](const char* name, double wall, double cpu, std::uint64_t frames) {
        if (wall < 0)
            std::printf("  %-30s %14s", name, "");
        else
            std::printf("  %-30s wall %7.3f s ", name, wall);
        std::printf(" cpu %7.3f s  %7.3f ms cpu/frame  %7.1f frames/cpu-s\n", cpu, cpu * 1e3 / double(frames),
                    double(frames) / cpu);
    };
    for (const auto& [name, path] : PathRuns()) {
        const std::string input = "ffmpeg -nostdin -hide_banner -loglevel error -stream_loop -1 -f rawvideo "
                                  "-pix_fmt yuyv422 -s 1280x720 -i " +
                                  file.string() + " -frames:v " + std::to_string(path.frames);
        const Timing convert = RunCommand(input + " -pix_fmt bgr24 -f null -");
        const Timing copy = RunCommand(input + " -pix_fmt yuyv422 -f null -");
        std::printf("\n%s: %llu frames, YUY2 1280x720\n", name.c_str(), static_cast<unsigned long long>(path.frames));
        if (convert.wall < 0 || copy.wall < 0) {
            std::printf("  ffmpeg failed: comparison skipped\n");
            continue;
        }
        row("preview path (process)", path.wall, path.cpu, path.frames);
        row("preview path, no surplus", -1, path.cpuPerFrameAlone * double(path.frames), path.frames);
        row("ffmpeg -pix_fmt bgr24", convert.wall, convert.cpu, path.frames);
        row("ffmpeg, no conversion", copy.wall, copy.cpu, path.frames);
        std::printf("  ratio preview path / ffmpeg bgr24 command (cpu)     %6.2f\n", path.cpu / convert.cpu);
        std::printf("  ratio preview path / ffmpeg bgr24 command (wall)    %6.2f\n", path.wall / convert.wall);
        const double share = std::max(convert.cpu - copy.cpu, 1e-9);
        std::printf("  ratio preview path / ffmpeg conversion share (cpu)  %6.2f\n", path.cpu / share);
        std::printf("  ratio path without surplus / ffmpeg bgr24 (cpu)     %6.2f\n",
                    path.cpuPerFrameAlone * double(path.frames) / convert.cpu);
        std::printf("  ratio path without surplus / conversion share (cpu) %6.2f\n",
                    path.cpuPerFrameAlone * double(path.frames) / share);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareWithFfmpeg();
    return 0;
}
