// How long a frame request takes to come back: CaptureFrame -> OnBitmapGrabbed on the
// capture control, previewing the virtual test camera in YUY2 at 30 frames per second,
// at 640x480 and 1280x720, on Qt's offscreen platform. One iteration is one request.
//
// A request waits for the next frame (up to one frame interval) and then for the window
// thread to turn it into a bitmap; the goal is a median of at most one frame interval
// plus 5 ms. The counters give the median and the goal in milliseconds.
#include "vcap/VCap.h"
#include "vcl/Forms.h"
#include "support/ScriptedDialogs.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kFrameIntervalMs = 1000.0 / 30.0;

// Runs the window thread until the flag is set (or 2 s pass).
void PumpUntil(const bool& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 2000) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void GrabLatency(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testsupport::ScriptedDialogs dialogs; // a failure's box must not wait for anyone
    winapi::ScopedDialogService quiet(dialogs);
    TApplication application;
    auto* form = new TForm(&application);
    auto* cap = new TVideoCapture(form);
    cap->Parent = form;
    cap->SetBounds(0, 0, 352, 258);
    cap->WantAudio = false;
    cap->WantCapture = false;
    form->Show();
    bool arrived = false;
    cap->OnBitmapGrabbed = [&arrived](TCapturedBitmap*) { arrived = true; };
    if (!cap->Init()) {
        state.SkipWithError("no virtual camera");
        return;
    }
    cap->ChooseDevices("Virtual Test Camera", "", false);
    TVCapMode mode{};
    mode.MediaSubType = MEDIASUBTYPE_YUY2;
    mode.Width = width;
    mode.Height = height;
    mode.Bits = 16;
    if (!cap->SetVCapMode(mode) || !cap->StartPreview()) {
        state.SkipWithError("the camera does not offer the mode");
        return;
    }
    // Warm up: the first frames set up the converter and the window.
    for (int i = 0; i < 5; ++i) {
        arrived = false;
        cap->CaptureFrame();
        PumpUntil(arrived);
    }

    std::vector<double> latencies;
    for (auto _ : state) {
        arrived = false;
        const auto start = std::chrono::steady_clock::now();
        cap->CaptureFrame();
        PumpUntil(arrived);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        latencies.push_back(took.count() * 1000.0);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies.empty() ? 0.0 : latencies[latencies.size() / 2];
    state.counters["goal_ms"] = kFrameIntervalMs + 5.0;
    cap->OnBitmapGrabbed = nullptr;
}

BENCHMARK(GrabLatency)->Args({640, 480})->Args({1280, 720})->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VIRTUAL_CAPTURE_DEVICES", "camera", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
