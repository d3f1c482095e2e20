// How often the window library's 1 ms timer ticks (the viewer asks for a frame on every
// tick), against a precise Qt timer of the same interval on the same loop (the reference).
// The goal is the reference's rate, several hundred ticks a second on an idle machine; the
// tests check only that the timer ticks for its owner and stops when disabled.
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <map>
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

// Prints the usual table, then the library timer's rate as a share of the reference's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.counters.count("ticks/s"))
                rates_[run.benchmark_name()] = run.counters.at("ticks/s");
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto ours = rates_.find("TTimer 1 ms");
        const auto reference = rates_.find("QTimer 1 ms");
        if (ours != rates_.end() && reference != rates_.end())
            std::printf("\nTTimer at 1 ms: %.0f ticks a second, %.2f of the Qt timer's %.0f\n", double(ours->second),
                        double(ours->second) / double(reference->second), double(reference->second));
    }

private:
    std::map<std::string, benchmark::Counter> rates_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("QTimer 1 ms", QtTimer)->Iterations(4)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TTimer 1 ms", LibraryTimer)->Iterations(4)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
