// How often the window library's 1 ms timer ticks (the viewer asks for a frame on every
// tick), against a precise Qt timer of the same interval on the same loop (the reference).
// The goal is the reference's rate, several hundred ticks a second on an idle machine; the
// tests check only that the timer ticks for its owner and stops when disabled.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include "ShareReporter.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

constexpr int kRunMs = 250;

// Runs the event loop for a while; the ticks counted meanwhile, per second.
template <class Start, class Stop>
double TicksPerSecond(int& ticks, Start start, Stop stop)
{
    ticks = 0;
    QEventLoop loop;
    QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    stop();
    return ticks * 1000.0 / kRunMs;
}

void LibraryTimer(benchmark::State& state)
{
    TApplication application;
    auto* timer = new TTimer(&application);
    timer->Enabled = false;
    timer->Interval = 1;
    int ticks = 0;
    timer->OnTimer = [&ticks](TObject*) { ++ticks; };
    double perSecond = 0;
    for (auto _ : state)
        perSecond = TicksPerSecond(ticks, [&] { timer->Enabled = true; }, [&] { timer->Enabled = false; });
    state.counters["ticks/s"] = perSecond;
}

void QtTimer(benchmark::State& state)
{
    TApplication application;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    double perSecond = 0;
    for (auto _ : state)
        perSecond = TicksPerSecond(ticks, [&] { timer.start(); }, [&] { timer.stop(); });
    state.counters["ticks/s"] = perSecond;
}

// The library timer's rate as a share of the reference's.
void PrintShare(const bench::RunsByName& runs)
{
    // Names carry the iteration count after them ("TTimer 1 ms/iterations:4").
    const auto named = [&runs](const std::string& name) {
        const auto found = runs.lower_bound(name + "/");
        return found != runs.end() && found->first.starts_with(name + "/") ? found : runs.end();
    };
    const auto ours = named("TTimer 1 ms");
    const auto reference = named("QTimer 1 ms");
    if (ours == runs.end() || reference == runs.end() || !ours->second.counters.count("ticks/s") ||
        !reference->second.counters.count("ticks/s"))
        return;
    const double oursPerSecond = ours->second.counters.at("ticks/s");
    const double referencePerSecond = reference->second.counters.at("ticks/s");
    std::printf("\nTTimer at 1 ms: %.0f ticks a second, %.2f of the Qt timer's %.0f\n", oursPerSecond,
                oursPerSecond / referencePerSecond, referencePerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("QTimer 1 ms", QtTimer)->Iterations(4)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TTimer 1 ms", LibraryTimer)->Iterations(4)->Unit(benchmark::kMillisecond);
    bench::ShareReporter reporter(PrintShare);
    return bench::RunBenchmarks(argc, argv, reporter);
}
