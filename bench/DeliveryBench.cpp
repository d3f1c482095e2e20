// Sample delivery through source -> Sample Grabber (touching each sample in place) -> sink
// on the streaming-layer base classes. Buffers are neither filled nor copied: what is
// measured is the cost of the machinery per sample (pool, time stamps, stream control,
// Receive chain).
#include "dshow/core/LiveSource.h"
#include "dshow/core/OutputPin.h"
#include "dshow/core/RendererFilter.h"
#include "dshow/core/StreamControl.h"
#include "dshow/filters/SampleGrabber.h"

#include "CpuTime.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>


using namespace dshow;
using bench::ProcessCpuSeconds;

namespace {

constexpr CLSID kBenchClass = MakeGuid("5A1D0C11-BE4C-4A11-9E00-000000000001");

MediaType BenchType()
{
    return MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB, UNITS / 30);
}

class MonotonicClock final : public ComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        *time = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
        return S_OK;
    }
};

// An output pin that the benchmark drives itself, as a capture pin with stream control.
class PushPin final : public StreamControlledPin<OutputPin> {
public:
    explicit PushPin(BaseFilter& filter) : StreamControlledPin<OutputPin>(filter, u"Out", PIN_CATEGORY_CAPTURE) {}

protected:
    std::vector<MediaType> OfferedTypes() override { return {BenchType()}; }
};

class PushSource final : public BaseFilter {
public:
    PushSource() : BaseFilter(kBenchClass), out_(AddPin<PushPin>(*this)) {}
    PushPin& Out() const { return *out_; }

private:
    PushPin* out_;
};

// A live source whose frames are always due at once: the streaming loop at full speed.
class EagerPin final : public LiveSourcePin {
public:
    explicit EagerPin(BaseFilter& filter) : LiveSourcePin(filter, u"Out") {}

protected:
    std::vector<MediaType> OfferedTypes() override { return {BenchType()}; }
    HRESULT FillFrame(BYTE* buffer, LONG capacity, LONG* length) override
    {
        if (stop_.exchange(false))
            return S_FALSE;
        if (buffer)
            buffer[0] = 1;
        *length = capacity;
        return S_OK;
    }
    void StopWaiting() override { stop_ = true; }

private:
    std::atomic<bool> stop_{false};
};

class EagerSource final : public LiveSource {
public:
    EagerSource() : LiveSource(kBenchClass), out_(AddPin<EagerPin>(*this)) {}
    EagerPin& Out() const { return *out_; }

private:
    EagerPin* out_;
};

// Works on each sample where it is, as an in-place effect would.
class TouchInPlace final : public ComObject<ISampleGrabberCB> {
public:
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    HRESULT BufferCB(double, BYTE* buffer, LONG) override
    {
        ++buffer[1];
        return S_OK;
    }
};

class CountingSink final : public RendererFilter {
public:
    CountingSink() : RendererFilter(kBenchClass) {}

    void WaitFor(std::uint64_t count)
    {
        std::unique_lock lock(lock_);
        target_ = count;
        reached_.wait(lock, [&] { return rendered_ >= count; });
    }
    std::uint64_t Rendered()
    {
        std::lock_guard lock(lock_);
        return rendered_;
    }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        REFERENCE_TIME start, end;
        benchmark::DoNotOptimize(sample->GetTime(&start, &end));
        bool reached = false;
        {
            std::lock_guard lock(lock_);
            reached = ++rendered_ == target_;
        }
        if (reached) // waking the waiter for every sample would measure the waiter
            reached_.notify_one();
        return S_OK;
    }

private:
    std::mutex lock_;
    std::condition_variable reached_;
    std::uint64_t rendered_ = 0;
    std::uint64_t target_ = 0;
};

template <class Source>
struct Chain {
    Chain()
    {
        transform->SetCallback(touch.Get(), 1);
        source->Out().Connect(&transform->Input(), nullptr);
        transform->Output().Connect(&sink->Input(), nullptr);
        for (BaseFilter* f : {static_cast<BaseFilter*>(source.Get()), static_cast<BaseFilter*>(transform.Get()),
                              static_cast<BaseFilter*>(sink.Get())})
            f->SetSyncSource(clock.Get());
    }
    ~Chain()
    {
        Stop();
        source->Out().Disconnect();
        transform->Input().Disconnect();
        transform->Output().Disconnect();
        sink->Input().Disconnect();
    }
    void Run()
    {
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        sink->Run(now);
        transform->Run(now);
        source->Run(now);
    }
    void Stop()
    {
        sink->Stop();
        transform->Stop();
        source->Stop();
    }

    ComPtr<MonotonicClock> clock = MakeComObject<MonotonicClock>();
    ComPtr<Source> source = MakeComObject<Source>();
    ComPtr<TouchInPlace> touch = MakeComObject<TouchInPlace>();
    ComPtr<SampleGrabber> transform = MakeComObject<SampleGrabber>();
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
};

// One sample per iteration on the benchmark's thread: take a buffer, stamp it with the
// stream time, deliver it through stream control, the grabber's callback and the sink.
void DeliverThroughInPlaceToSink(benchmark::State& state)
{
    Chain<PushSource> chain;
    chain.Run();
    PushPin& out = chain.source->Out();
    for (auto _ : state) {
        ComPtr<IMediaSample> sample;
        out.GetDeliveryBuffer(sample.Put(), 0);
        REFERENCE_TIME start = 0;
        chain.source->StreamTime(&start);
        REFERENCE_TIME end = start + UNITS / 30;
        sample->SetTime(&start, &end);
        sample->SetActualDataLength(sample->GetSize());
        out.Deliver(sample.Get());
    }
    chain.Stop();
    if (chain.sink->Rendered() != static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("samples went missing");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DeliverThroughInPlaceToSink);

// The live source's own streaming thread at full speed: per sample, the pool without
// waiting, the clock, delivery and the dropped-frame counters.
void LiveSourceLoopThroughInPlaceToSink(benchmark::State& state)
{
    constexpr std::uint64_t kSamples = 20000;
    Chain<EagerSource> chain;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        const std::uint64_t target = chain.sink->Rendered() + kSamples;
        chain.Run();
        chain.sink->WaitFor(target);
        chain.Stop();
    }
    const double samples = static_cast<double>(state.iterations() * kSamples);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    // CPU of every thread (the streaming thread does the work), per sample.
    state.counters["cpu_ns_per_sample"] = (ProcessCpuSeconds() - cpuBefore) * 1e9 / samples;
}
BENCHMARK(LiveSourceLoopThroughInPlaceToSink)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
