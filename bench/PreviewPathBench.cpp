// CPU of the preview path per frame, and what the preview of a real-time camera costs.
//
// BM_PreviewPath/*: camera frames (the test pattern, YUY2 or MJPEG, 720p or 1080p; MJPEG
// 4:2:2 without Huffman tables, as USB cameras send it) pushed one by one into the graph
// as intelligent connect builds it (colour space converter or MJPEG decoder → Video
// Renderer), each frame then painted into the renderer's window (offscreen platform unless
// QT_QPA_PLATFORM says otherwise) before the next one goes in. Nothing is dropped, so every
// frame's CPU is the path's own: conversion or decoding, the renderer's hand-off and the paint.
// After the runs, the ffmpeg command line converts (or decodes and converts) the same
// frames to 32-bit RGB; its CPU is printed beside the path's, with the ratio.
//
// BM_RealTimePreview720p30: the Virtual Test Camera at 1280x720 YUY2, 30 frames a second,
// rendered into a window for ten seconds: the share of one core the whole process takes.
#include "CpuTime.h"
#include "UsbCameraJpeg.h"
#include "com/ComObject.h"
#include "com/OleAuto.h"
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/OutputPin.h"
#include "dshow/devices/virtual/TestPattern.h"
#include "dshow/devices/virtual/TestPatternSource.h"
#include "dshow/filters/VideoRenderer.h"
#include "vcl/Forms.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::ChildrenCpuSeconds;
using bench::ProcessCpuSeconds;
using dshow::VideoSubtype;
constexpr int kDistinctFrames = 30;
constexpr CLSID kPushSourceClass = MakeGuid("5A1D0C11-BE4C-4A11-9E00-000000000015");

struct Frames {
    dshow::MediaType type;
    std::vector<std::vector<BYTE>> pictures;
};

Frames MakeFrames(VideoSubtype subtype, int width, int height)
{
    const GUID guid = subtype == VideoSubtype::MJPG ? MEDIASUBTYPE_MJPG : MEDIASUBTYPE_YUY2;
    Frames frames{dshow::MakeVideoType(guid, width, height, subtype == VideoSubtype::MJPG ? 24 : 16,
                                       dshow::DescribeVideoSubtype(guid).compression, UNITS / 30),
                  {}};
    if (subtype == VideoSubtype::MJPG) {
        frames.pictures = bench::UsbCameraFrames(width, height, kDistinctFrames);
        return frames;
    }
    auto source = dshow::TestPatternSource::Create(subtype, width, height);
    for (int i = 0; source && i < kDistinctFrames; ++i) {
        std::vector<BYTE> picture(source->MaxFrameSize());
        picture.resize(source->Render(std::uint32_t(i), picture.data(), picture.size()));
        frames.pictures.push_back(std::move(picture));
    }
    return frames;
}

// An output pin the benchmark delivers through itself, as a camera's would.
class PushPin final : public dshow::OutputPin {
public:
    PushPin(dshow::BaseFilter& filter, dshow::MediaType type) : OutputPin(filter, u"Out"), type_(std::move(type)) {}

    HRESULT Push(const std::vector<BYTE>& picture)
    {
        ComPtr<IMediaSample> sample;
        if (HRESULT hr = GetDeliveryBuffer(sample.Put(), 0); FAILED(hr))
            return hr;
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        if (picture.size() > std::size_t(sample->GetSize()))
            return E_FAIL;
        std::memcpy(buffer, picture.data(), picture.size());
        sample->SetActualDataLength(LONG(picture.size()));
        return Deliver(sample.Get());
    }

protected:
    std::vector<dshow::MediaType> OfferedTypes() override { return {type_}; }

private:
    const dshow::MediaType type_;
};

class PushSource final : public dshow::BaseFilter {
public:
    explicit PushSource(dshow::MediaType type) : BaseFilter(kPushSourceClass), out_(AddPin<PushPin>(*this, type)) {}
    PushPin& Out() const { return *out_; }

private:
    PushPin* out_;
};

struct PathRun {
    VideoSubtype subtype;
    int width;
    int height;
    std::uint64_t frames;
    double cpu;
};
std::map<std::string, PathRun>& PathRuns()
{
    static std::map<std::string, PathRun> runs;
    return runs;
}

ComPtr<IGraphBuilder> MakeGraph()
{
    dshow::RegisterClasses();
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
    return graph;
}

// Filters leave the graph so that their connections, and the references these hold, go
// with it.
void RemoveAllFilters(IGraphBuilder* graph)
{
    std::vector<ComPtr<IBaseFilter>> all;
    ComPtr<IEnumFilters> filters;
    if (graph->EnumFilters(filters.Put()) == S_OK)
        for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.Put(), nullptr) == S_OK;)
            all.push_back(filter);
    for (const auto& filter : all)
        graph->RemoveFilter(filter.Get());
}

// A visible renderer window of the video's size, painted by the window thread (this one).
void ShowWindow(IBaseFilter* renderer, int width, int height)
{
    ComPtr<IVideoWindow> window = ComPtr<IBaseFilter>(renderer).As<IVideoWindow>();
    window->SetWindowPosition(0, 0, width, height);
    window->put_Visible(OATRUE);
}

void BM_PreviewPath(benchmark::State& state, VideoSubtype subtype, int width, int height)
{
    const Frames frames = MakeFrames(subtype, width, height);
    if (frames.pictures.size() != std::size_t(kDistinctFrames)) {
        state.SkipWithError("no camera frames");
        return;
    }
    ComPtr<IGraphBuilder> graph = MakeGraph();
    auto source = MakeComObject<PushSource>(frames.type);
    ComPtr<IBaseFilter> renderer;
    CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.PutVoid());
    ComPtr<IPin> rendererIn;
    if (!graph || !renderer || graph->AddFilter(source.Get(), u"Camera") != S_OK ||
        graph->AddFilter(renderer.Get(), u"Video Renderer") != S_OK ||
        renderer->FindPin(u"In", rendererIn.Put()) != S_OK || graph->Connect(&source->Out(), rendererIn.Get()) != S_OK) {
        state.SkipWithError("the preview path did not connect");
        return;
    }
    ShowWindow(renderer.Get(), width, height);
    auto control = graph.As<IMediaControl>();
    control->Run();
    dshow::VideoFrameExchange& shown = dynamic_cast<dshow::VideoRenderer&>(*renderer.Get()).Frames();
    QWidget* videoWidget = nullptr;
    auto pushAndPaint = [&](std::size_t i) {
        const std::uint64_t before = shown.FramesPublished();
        if (source->Out().Push(frames.pictures[i % frames.pictures.size()]) != S_OK || shown.FramesPublished() == before)
            return false;
        // The window thread takes the frame (its bell), then paints it and hands it to the
        // window system at once rather than at its next update tick.
        QCoreApplication::processEvents();
        if (!videoWidget)
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QStringLiteral("VideoWindow"))
                    videoWidget = widget;
        if (!videoWidget)
            return false;
        videoWidget->repaint();
        return true;
    };
    for (std::size_t i = 0; i < 10; ++i)
        pushAndPaint(i);

    const double cpuStart = ProcessCpuSeconds();
    std::size_t i = 0;
    for (auto _ : state)
        if (!pushAndPaint(i++)) {
            state.SkipWithError("a frame did not reach the renderer");
            break;
        }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    control->Stop();
    const auto framesRun = double(state.iterations());
    state.counters["cpu_ms/frame"] = cpu * 1e3 / framesRun;
    state.counters["frames/cpu-s"] = framesRun / cpu;
    const std::string name = std::string(subtype == VideoSubtype::MJPG ? "MJPEG " : "YUY2 ") + std::to_string(width) +
                             "x" + std::to_string(height);
    PathRuns()[name] = {subtype, width, height, std::uint64_t(state.iterations()), cpu};
    RemoveAllFilters(graph.Get());
}

BENCHMARK_CAPTURE(BM_PreviewPath, 720pYuy2, VideoSubtype::YUY2, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewPath, 1080pYuy2, VideoSubtype::YUY2, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewPath, 720pMjpeg, VideoSubtype::MJPG, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewPath, 1080pMjpeg, VideoSubtype::MJPG, 1920, 1080)->Unit(benchmark::kMillisecond);

ComPtr<IBaseFilter> BindTestCamera()
{
    setenv("VIRTUAL_CAPTURE_DEVICES", "camera", 0);
    ComPtr<ICreateDevEnum> enumerator;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                enumerator.PutVoid())) ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK)
        return nullptr;
    for (ComPtr<IMoniker> moniker; monikers->Next(1, moniker.Put(), nullptr) == S_OK;) {
        ComPtr<IPropertyBag> bag;
        VARIANT name;
        VariantInit(&name);
        const bool wanted = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK &&
                            bag->Read(u"FriendlyName", &name, nullptr) == S_OK && name.vt == VT_BSTR &&
                            Utf16ToUtf8(name.bstrVal) == "Virtual Test Camera";
        VariantClear(&name);
        ComPtr<IBaseFilter> camera;
        if (wanted && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid()) == S_OK)
            return camera;
    }
    return nullptr;
}

// Sets the camera's capture pin to YUY2 1280x720 at 30 frames a second.
bool Choose720p30(IBaseFilter* camera)
{
    ComPtr<IPin> pin;
    if (camera->FindPin(u"Capture", pin.Put()) != S_OK)
        return false;
    auto config = pin.As<IAMStreamConfig>();
    int count = 0, size = 0;
    if (!config || config->GetNumberOfCapabilities(&count, &size) != S_OK)
        return false;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK)
            continue;
        dshow::MediaType found(*type);
        dshow::DeleteMediaTypeRecord(type);
        const BITMAPINFOHEADER* bitmap = found.VideoBitmapHeader();
        if (found->subtype != MEDIASUBTYPE_YUY2 || !bitmap || bitmap->biWidth != 1280 || std::abs(bitmap->biHeight) != 720)
            continue;
        reinterpret_cast<VIDEOINFOHEADER*>(found->pbFormat)->AvgTimePerFrame = UNITS / 30;
        return config->SetFormat(&found.Get()) == S_OK;
    }
    return false;
}

void BM_RealTimePreview720p30(benchmark::State& state)
{
    ComPtr<IGraphBuilder> graph = MakeGraph();
    ComPtr<IBaseFilter> camera = graph ? BindTestCamera() : nullptr;
    ComPtr<IPin> capture;
    if (!camera || graph->AddFilter(camera.Get(), u"Camera") != S_OK || !Choose720p30(camera.Get()) ||
        camera->FindPin(u"Capture", capture.Put()) != S_OK || graph->Render(capture.Get()) != S_OK) {
        state.SkipWithError("no 720p30 preview of the Virtual Test Camera");
        return;
    }
    ComPtr<IBaseFilter> renderer;
    graph->FindFilterByName(u"Video Renderer", renderer.Put());
    ShowWindow(renderer.Get(), 1280, 720);
    dshow::VideoFrameExchange& shown = dynamic_cast<dshow::VideoRenderer&>(*renderer.Get()).Frames();
    auto control = graph.As<IMediaControl>();
    control->Run();
    for (auto _ : state) {
        const std::uint64_t framesBefore = shown.FramesPublished();
        const double cpuStart = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.counters["core_share_%"] = (ProcessCpuSeconds() - cpuStart) / seconds * 100;
        state.counters["fps_shown"] = double(shown.FramesPublished() - framesBefore) / seconds;
    }
    control->Stop();
    RemoveAllFilters(graph.Get());
}
BENCHMARK(BM_RealTimePreview720p30)->Iterations(1)->Unit(benchmark::kSecond);

// The ffmpeg command line over as many of the same frames as each path run took, to 32-bit
// RGB as the path gives the window; run once more without converting (raw) to show its
// start-up and reading apart.
void CompareWithFfmpeg()
{
    if (PathRuns().empty() || std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        std::printf("no path runs or no ffmpeg: comparison skipped\n");
        return;
    }
    std::printf("\n%-28s %8s %12s %12s %14s %10s\n", "same frames, same run", "frames", "path cpu s", "ffmpeg cpu s",
                "ffmpeg only s", "ratio");
    for (const auto& [name, run] : PathRuns()) {
        const bool mjpeg = run.subtype == VideoSubtype::MJPG;
        const Frames frames = MakeFrames(run.subtype, run.width, run.height);
        const auto file = std::filesystem::temp_directory_path() /
                          ("preview_path_bench_" + std::to_string(getpid()) + (mjpeg ? ".mjpeg" : ".yuv"));
        {
            std::ofstream out(file, std::ios::binary);
            for (const auto& picture : frames.pictures)
                out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        }
        const std::string size = std::to_string(run.width) + "x" + std::to_string(run.height);
        const std::string input =
            "ffmpeg -nostdin -hide_banner -loglevel fatal -stream_loop -1 " +
            (mjpeg ? std::string("-f mjpeg -c:v mjpeg") : "-f rawvideo -pix_fmt yuyv422 -s " + size) + " -i " +
            file.string() + " -frames:v " + std::to_string(run.frames);
        auto timed = [](const std::string& command) {
            const double start = ChildrenCpuSeconds();
            return std::system(command.c_str()) == 0 ? ChildrenCpuSeconds() - start : -1.0;
        };
        const double convert = timed(input + " -pix_fmt bgra -f null -");
        const double plain = mjpeg ? -1.0 : timed(input + " -f null -");
        std::filesystem::remove(file);
        if (convert < 0) {
            std::printf("%s: ffmpeg failed\n", name.c_str());
            continue;
        }
        std::printf("%-28s %8llu %12.3f %12.3f %14s %10.2f\n", name.c_str(), static_cast<unsigned long long>(run.frames),
                    run.cpu, convert, plain < 0 ? "-" : std::to_string(convert - plain).substr(0, 6).c_str(),
                    run.cpu / convert);
        if (plain >= 0)
            std::printf("%-28s %8s %12s %12s %14s %10.2f  (path / ffmpeg's conversion alone)\n", "", "", "", "", "",
                        run.cpu / std::max(convert - plain, 1e-9));
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The window library's application: the video windows paint on the offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareWithFfmpeg();
    return 0;
}
