// How promptly Stop returns while a capture device has nothing to give: a sound card that
// never has a period ready, against the same graph on a card that always has one (the
// reference, whose streaming thread is never waiting when Stop comes). Stop wakes a waiting
// device thread through the filter's own signal, so the silent card's Stop should cost
// about what the busy one's does, and well under 100 ms. The tests check only that Stop
// returns; the figure is measured here, by the wall clock, one Stop per iteration.
#include "dshow/Registration.h"
#include "dshow/alsa/FakeAlsaIo.h"
#include "dshow/core/DShow.h"
#include "dshow/devices/AlsaSampleSource.h"
#include "dshow/devices/AudioCapture.h"
#include "support/Patience.h"

#include "ShareReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace dshow;

namespace {

// A capture graph on a scripted sound card: the card's filter to a Null Renderer.
struct SoundCardGraph {
    explicit SoundCardGraph(bool silent)
    {
        auto io = std::make_unique<test::FakeAlsaIo>(log, std::deque<test::FakeAlsaIo::Step>{});
        io->neverReady = silent;
        card = ComPtr<IBaseFilter>(new AudioCaptureFilter(std::make_unique<AlsaSampleSource>("hw:0", std::move(io))));
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, graph.PutVoid());
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                         builder.PutVoid());
        CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, sink.PutVoid());
        builder->SetFiltergraph(graph.Get());
        graph->AddFilter(card.Get(), u"Card");
        graph->AddFilter(sink.Get(), u"Sink");
        ready = builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, card.Get(), nullptr, sink.Get()) == S_OK;
        control = graph.As<IMediaControl>();
    }

    test::FakeAlsaLog log;
    ComPtr<IBaseFilter> card, sink;
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    bool ready = false;
};

void StopWithTheCard(benchmark::State& state, bool silent)
{
    RegisterClasses();
    for (auto _ : state) {
        SoundCardGraph graph(silent);
        if (!graph.ready || FAILED(graph.control->Run())) {
            state.SkipWithError("the graph does not run");
            return;
        }
        // The silent card's thread is waiting on the device; the busy card's is reading.
        testsupport::WaitUntil([&] { return silent ? graph.log.waits > 0 : !graph.log.modes.empty(); });
        const auto stopping = std::chrono::steady_clock::now();
        graph.control->Stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count());
    }
}

// The silent card's Stop as a share of the reference's.
void PrintShare(const bench::RunsByName& runs)
{
    const auto silent = runs.find("Stop/silent card/manual_time");
    const auto busy = runs.find("Stop/busy card/manual_time");
    if (silent == runs.end() || busy == runs.end())
        return;
    const double silentMs = silent->second.GetAdjustedRealTime(), busyMs = busy->second.GetAdjustedRealTime();
    std::printf("\nStop with a silent card: %.3f ms, %.2f times the busy card's %.3f ms (goal: under 100 ms)\n",
                silentMs, silentMs / busyMs, busyMs);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Stop/busy card", StopWithTheCard, false)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stop/silent card", StopWithTheCard, true)->UseManualTime()->Unit(benchmark::kMillisecond);
    bench::ShareReporter reporter(PrintShare);
    return bench::RunBenchmarks(argc, argv, reporter);
}
