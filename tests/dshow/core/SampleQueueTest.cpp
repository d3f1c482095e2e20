// The queue in front of slow work on a stream, on its own and on an input pin between a
// live source and a slow sink.
#include "support/Patience.h"
#include "dshow/core/Errors.h"
#include "dshow/core/MemAllocator.h"
#include "dshow/core/SampleQueue.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

class CountingDropReport final : public ComObject<IDropReport> {
public:
    void FramesDroppedDownstream(LONG frames) override { dropped += frames; }
    std::atomic<LONG> dropped{0};
};

struct Passed {
    std::uint32_t number;
    std::size_t length;
    bool intact; // every byte says the number
    bool discontinuity;
    REFERENCE_TIME start;
};

// A consumer that records what it gets, can be held at its gate, and can fail.
class Consumer : public ReceiveGate {
public:
    SampleQueue::Consumer Callbacks()
    {
        return {[this](IMediaSample* sample) { return Take(sample); }, [this] { return TakeEndOfStream(); }};
    }

    void FailWith(HRESULT hr) { failure_ = hr; }
    std::vector<Passed> Samples()
    {
        std::lock_guard lock(lock_);
        return passed_;
    }
    bool WaitForCount(std::size_t count)
    {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, testsupport::kHangGuard, [&] { return passed_.size() >= count; });
    }
    std::size_t EndOfStreamAfter()
    {
        std::lock_guard lock(lock_);
        return endOfStreamAfter_;
    }

private:
    HRESULT Take(IMediaSample* sample)
    {
        WaitWhileShut();
        std::lock_guard lock(lock_);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        Passed p{};
        p.length = static_cast<std::size_t>(sample->GetActualDataLength());
        std::memcpy(&p.number, data, sizeof p.number);
        p.intact = true;
        for (std::size_t i = 0; i < p.length; ++i)
            p.intact = p.intact && data[i] == static_cast<BYTE>(p.number);
        p.discontinuity = sample->IsDiscontinuity() == S_OK;
        REFERENCE_TIME end = 0;
        sample->GetTime(&p.start, &end);
        passed_.push_back(p);
        changed_.notify_all();
        return failure_;
    }
    HRESULT TakeEndOfStream()
    {
        WaitWhileShut();
        std::lock_guard lock(lock_);
        endOfStreamAfter_ = passed_.size();
        return S_OK;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    HRESULT failure_ = S_OK;
    std::vector<Passed> passed_;
    std::size_t endOfStreamAfter_ = SIZE_MAX;
};

class SampleQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        ALLOCATOR_PROPERTIES request{4, 4096, 1, 0}, actual{};
        ASSERT_EQ(pool_->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(pool_->Commit(), S_OK);
    }

    // A sample of `length` bytes (at least four), each the low byte of `number`, stamped
    // with the number; the consumer reads its first four bytes (see Number).
    ComPtr<IMediaSample> Sample(std::uint32_t number, std::size_t length, bool syncPoint = true)
    {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(pool_->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memset(data, static_cast<BYTE>(number), length);
        sample->SetActualDataLength(static_cast<LONG>(length));
        REFERENCE_TIME start = number * 1000, end = start + 1000;
        sample->SetTime(&start, &end);
        sample->SetSyncPoint(syncPoint ? TRUE : FALSE);
        return sample;
    }
    HRESULT Push(std::uint32_t number, std::size_t length, bool syncPoint = true)
    {
        return queue_.Push(Sample(number, length, syncPoint).Get());
    }
    // What the consumer reads from the first bytes of a sample numbered `number`.
    static std::uint32_t Number(std::uint32_t number) { return (number & 0xFF) * 0x01010101u; }

    ComPtr<MemAllocator> pool_ = MakeComObject<MemAllocator>();
    ComPtr<CountingDropReport> report_ = MakeComObject<CountingDropReport>();
    Consumer consumer_;
    SampleQueue queue_{consumer_.Callbacks()};
};

TEST_F(SampleQueueTest, PassesCopiesInOrderAndDropsWholeSamplesWhenFull)
{
    ASSERT_EQ(queue_.Start(1000, false, report_), S_OK);
    consumer_.Shut();
    ASSERT_EQ(Push(0, 300), S_OK); // taken by the worker, which waits at the gate with it
    ASSERT_TRUE(consumer_.WaitUntilHeld());
    {
        // The queue keeps a copy: the source's buffer is free for the next frame at once.
        ComPtr<IMediaSample> sample = Sample(1, 300);
        ASSERT_EQ(queue_.Push(sample.Get()), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memset(data, 0xEE, 300);
    }
    EXPECT_EQ(Push(2, 300), S_OK);
    EXPECT_EQ(Push(3, 300), S_OK); // 1200 bytes: no room
    EXPECT_EQ(report_->dropped, 1);
    consumer_.Open();
    queue_.Drain();
    EXPECT_EQ(Push(4, 300), S_FALSE); // closed by the drain: the stream ends here

    ASSERT_EQ(queue_.Start(1000, false, report_), S_OK);
    EXPECT_EQ(Push(5, 300), S_OK);
    queue_.Drain();
    const auto samples = consumer_.Samples();
    ASSERT_EQ(samples.size(), 4u);
    const std::uint32_t expected[] = {0, 1, 2, 5};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].number, Number(expected[i]));
        EXPECT_EQ(samples[i].length, 300u);
        EXPECT_TRUE(samples[i].intact) << i;
        EXPECT_EQ(samples[i].start, expected[i] * 1000);
    }
    EXPECT_FALSE(samples[2].discontinuity);
}

TEST_F(SampleQueueTest, MarksTheSampleAfterADropAndSkipsToTheNextSyncPointOfACodedStream)
{
    for (bool temporal : {false, true}) {
        SCOPED_TRACE(temporal ? "coded" : "every sample on its own");
        Consumer consumer;
        SampleQueue queue(consumer.Callbacks());
        auto report = MakeComObject<CountingDropReport>();
        ASSERT_EQ(queue.Start(1000, temporal, report), S_OK);
        consumer.Shut();
        ASSERT_EQ(queue.Push(Sample(0, 600).Get()), S_OK);
        ASSERT_TRUE(consumer.WaitUntilHeld());
        ASSERT_EQ(queue.Push(Sample(1, 600).Get()), S_OK); // no room
        consumer.Open();
        ASSERT_TRUE(consumer.WaitForCount(1)); // room again
        ASSERT_EQ(queue.Push(Sample(2, 100, false).Get()), S_OK); // depends on 1
        ASSERT_EQ(queue.Push(Sample(3, 100, true).Get()), S_OK);  // a new start
        ASSERT_EQ(queue.Push(Sample(4, 100, false).Get()), S_OK);
        queue.Drain();

        const auto samples = consumer.Samples();
        std::vector<std::uint32_t> numbers;
        for (const Passed& p : samples)
            numbers.push_back(p.number);
        if (temporal) {
            EXPECT_EQ(numbers, (std::vector<std::uint32_t>{Number(0), Number(3), Number(4)}));
            EXPECT_EQ(report->dropped, 2);
            ASSERT_EQ(samples.size(), 3u);
            EXPECT_TRUE(samples[1].discontinuity);
            EXPECT_FALSE(samples[2].discontinuity);
        } else {
            EXPECT_EQ(numbers, (std::vector<std::uint32_t>{Number(0), Number(2), Number(3), Number(4)}));
            EXPECT_EQ(report->dropped, 1);
            ASSERT_EQ(samples.size(), 4u);
            EXPECT_TRUE(samples[1].discontinuity);
            EXPECT_FALSE(samples[2].discontinuity);
        }
    }
}

TEST_F(SampleQueueTest, KeepsEverySampleWholeAcrossTheEndOfItsMemory)
{
    ASSERT_EQ(queue_.Start(10000, false, report_), S_OK);
    std::mt19937 random(14);
    std::uniform_int_distribution<std::size_t> length(4, 4096);
    constexpr std::uint32_t kSamples = 2000;
    for (std::uint32_t i = 0; i < kSamples; ++i)
        ASSERT_EQ(Push(i, length(random)), S_OK);
    queue_.Drain();
    // Whatever the worker could not keep up with was dropped whole and counted.
    const auto samples = consumer_.Samples();
    EXPECT_EQ(samples.size() + static_cast<std::size_t>(report_->dropped.load()), kSamples);
    for (const Passed& p : samples)
        ASSERT_TRUE(p.intact) << p.number;
    for (std::size_t i = 1; i < samples.size(); ++i)
        ASSERT_GT(samples[i].start, samples[i - 1].start);
}

TEST_F(SampleQueueTest, DrainPassesOnEverythingQueuedWithTheEndOfStreamLast)
{
    ASSERT_EQ(queue_.Start(100000, false, report_), S_OK);
    consumer_.Shut();
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(Push(i, 1000), S_OK);
    ASSERT_EQ(queue_.PushEndOfStream(), S_OK);
    ASSERT_EQ(queue_.PushEndOfStream(), S_OK); // adds nothing
    ASSERT_TRUE(consumer_.WaitUntilHeld());
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        consumer_.Open();
    });
    queue_.Drain();
    opener.join();
    EXPECT_EQ(consumer_.Samples().size(), 3u);
    EXPECT_EQ(consumer_.EndOfStreamAfter(), 3u);
    EXPECT_EQ(report_->dropped, 0);
    EXPECT_EQ(Push(3, 1000), S_FALSE);
    EXPECT_EQ(queue_.PushEndOfStream(), S_FALSE);
}

TEST_F(SampleQueueTest, StopWaitsForTheWorkerAndCountsWhatItLetsGo)
{
    ASSERT_EQ(queue_.Start(100000, false, report_), S_OK);
    consumer_.Shut();
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(Push(i, 1000), S_OK);
    ASSERT_TRUE(consumer_.WaitUntilHeld());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        queue_.Stop();
        stopped = true;
    });
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return !stopped; }, 50ms))
        << "Stop returned while the worker was in the consumer";
    consumer_.Open();
    stopper.join();
    EXPECT_EQ(consumer_.Samples().size(), 1u);
    EXPECT_EQ(report_->dropped, 3);
    EXPECT_EQ(Push(4, 1000), S_FALSE);
}

TEST_F(SampleQueueTest, AFailureOfTheConsumerReachesTheNextPush)
{
    ASSERT_EQ(queue_.Start(100000, false, report_), S_OK);
    consumer_.Shut();
    consumer_.FailWith(E_OUTOFMEMORY);
    ASSERT_EQ(Push(0, 1000), S_OK);
    ASSERT_TRUE(consumer_.WaitUntilHeld());
    ASSERT_EQ(Push(1, 1000), S_OK);
    consumer_.Open();
    ASSERT_TRUE(consumer_.WaitForCount(1));
    queue_.Drain();
    EXPECT_EQ(Push(2, 1000), E_OUTOFMEMORY);
    EXPECT_EQ(consumer_.Samples().size(), 1u);
    EXPECT_EQ(report_->dropped, 2); // the one that failed and the one waiting behind it
}

// A drain waits at most until its deadline: what still waits then is let go of and counted,
// and only the sample in work is finished.
TEST_F(SampleQueueTest, DrainPastItsDeadlineDropsAndCountsWhatStillWaits)
{
    ASSERT_EQ(queue_.Start(100000, false, report_), S_OK);
    consumer_.Shut();
    ASSERT_EQ(Push(0, 1000), S_OK);
    ASSERT_TRUE(consumer_.WaitUntilHeld());
    for (std::uint32_t n = 1; n < 10; ++n)
        ASSERT_EQ(Push(n, 1000), S_OK);
    std::thread opener([&] {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return report_->dropped >= 9; }));
        consumer_.Open();
    });
    queue_.Drain(std::chrono::steady_clock::now()); // already past
    opener.join();
    EXPECT_EQ(consumer_.Samples().size(), 1u);
    EXPECT_EQ(report_->dropped, 9);
    EXPECT_EQ(Push(10, 1000), S_FALSE);
}

// Puts a live source and a sink whose input queues into the rig, connected.
void ConnectQueued(TestRig& rig, TestSource& source, TestSink& sink)
{
    sink.Input().QueueSamples();
    rig.Add(source, u"Source");
    rig.Add(sink, u"Sink");
    ASSERT_EQ(source.Out().Connect(&sink.Input(), nullptr), S_OK);
}

// A live source at 100 frames per second into a sink whose input queues, and which stalls
// once for 300 ms: the stall costs queue space, not frames.
class QueuedInput : public testing::Test {
protected:
    void SetUp() override
    {
        ConnectQueued(rig, *source, *sink);
        ASSERT_EQ(source->Out().QueryInterface(IID_IAMDroppedFrames, counters.PutVoid()), S_OK);
    }
    LONG Counter(HRESULT (IAMDroppedFrames::*get)(LONG*))
    {
        LONG value = -1;
        EXPECT_EQ((counters.Get()->*get)(&value), S_OK);
        return value;
    }

    const MediaType type = TestVideoType(MEDIASUBTYPE_YUY2, UNITS / 100);
    ComPtr<TestSource> source = MakeComObject<TestSource>(std::vector<MediaType>{type}, 10ms);
    ComPtr<TestSink> sink = MakeComObject<TestSink>(std::vector<MediaType>{type});
    ComPtr<IAMDroppedFrames> counters;
    TestRig rig;
};

TEST_F(QueuedInput, ASlowConsumerCostsQueueSpaceNotSourceFrames)
{
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(10));
    sink->SleepInReceive(300ms);
    ASSERT_TRUE(sink->WaitUntilSleepingInReceive());
    sink->SleepInReceive(0ms);
    const std::size_t caughtUp = sink->Count() + 40;
    ASSERT_TRUE(sink->WaitForCount(caughtUp));
    // The frames due during the stall were all delivered: the source never found its pool
    // empty and the queue dropped none; whatever was dropped, the source's own thread
    // came late for (a busy machine's doing, not the stall's). Read while running: Stop
    // counts what the queue still holds as dropped too.
    const auto dropped = static_cast<std::uint32_t>(Counter(&IAMDroppedFrames::GetNumDropped));
    EXPECT_LE(dropped, source->Out().FramesLate());
    EXPECT_EQ(source->Out().FramesWithoutBuffer(), 0u);
    ASSERT_EQ(rig.Stop(), S_OK);

    // What the source delivered is what arrived: Stop counts the frames it let go.
    EXPECT_EQ(static_cast<std::size_t>(Counter(&IAMDroppedFrames::GetNumNotDropped)), sink->Count());
}

// Once stopped, the queue holds nothing of its source: not its drop report, and through it
// the source's pin, its filter and the device the filter holds open.
TEST_F(QueuedInput, StopLetsGoOfTheSource)
{
    const ULONG before = source->RefCount();
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForCount(3));
    ASSERT_EQ(rig.Stop(), S_OK);
    EXPECT_EQ(source->RefCount(), before);
}

TEST_F(QueuedInput, StopReturnsOnlyAfterTheWorkerHasLeftTheSink)
{
    sink->SleepInReceive(100ms);
    ASSERT_EQ(rig.Run(), S_OK);
    ASSERT_TRUE(sink->WaitUntilSleepingInReceive());
    ASSERT_EQ(rig.Stop(), S_OK);
    EXPECT_FALSE(sink->InsideReceive());
    const std::size_t arrived = sink->Count();
    EXPECT_TRUE(testsupport::HoldsThroughout([&] { return sink->Count() == arrived; }, 150ms));
    EXPECT_EQ(static_cast<std::size_t>(Counter(&IAMDroppedFrames::GetNumNotDropped)), arrived);
}

// The stream's end as the graph stops reaches the source in two ways: the file's queue is
// closed while everything still runs, or the receiver stops before its source. Frames that
// come after that end are in no file and lost to no fault: neither delivered nor dropped,
// and no error.
TEST(QueuedInputEnd, FramesAfterTheEndOfTheStreamAreNeitherDeliveredNorDropped)
{
    for (const bool closeQueue : {true, false}) {
        SCOPED_TRACE(closeQueue ? "queue closed" : "receiver stopped");
        const MediaType type = TestVideoType(MEDIASUBTYPE_YUY2, UNITS / 100);
        auto source = MakeComObject<TestSource>(std::vector<MediaType>{type}, 10ms);
        auto sink = MakeComObject<TestSink>(std::vector<MediaType>{type});
        TestRig rig;
        ConnectQueued(rig, *source, *sink);
        ASSERT_EQ(rig.Run(), S_OK);
        ASSERT_TRUE(sink->WaitForCount(5));
        if (closeQueue) {
            sink->Input().DrainQueue();
        } else {
            ASSERT_EQ(sink->Stop(), S_OK);
        }
        // A closed queue ends streaming at the next frame; a stopped receiver refuses frames
        // until its source stops too.
        const std::uint32_t awaited = source->Out().FramesProduced() + (closeQueue ? 1 : 3);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return source->Out().FramesProduced() >= awaited; }));
        ASSERT_EQ(rig.Stop(), S_OK);

        LONG delivered = -1, dropped = -1;
        EXPECT_EQ(source->Out().GetNumNotDropped(&delivered), S_OK);
        EXPECT_EQ(source->Out().GetNumDropped(&dropped), S_OK);
        EXPECT_EQ(dropped, static_cast<LONG>(source->Out().FramesLate() + source->Out().FramesWithoutBuffer()));
        EXPECT_EQ(static_cast<std::size_t>(delivered), sink->Count());
        EXPECT_TRUE(rig.graph->Events().empty());
    }
}

// A queue that finds no room drops the frame being delivered: the drop carries that frame's
// number, not the number of the frame before it, which is in the queue.
TEST(QueuedInputDrops, CarryTheNumbersOfTheFramesThatNeverArrived)
{
    // Frames of 600 KB and a type of one frame a second: the queue holds about two.
    const VideoSubtypeInfo yuy2 = DescribeVideoSubtype(MEDIASUBTYPE_YUY2);
    const MediaType type = MakeVideoType(MEDIASUBTYPE_YUY2, 640, 480, yuy2.bitCount, yuy2.compression, UNITS);
    auto source = MakeComObject<TestSource>(std::vector<MediaType>{type}, 5ms);
    auto sink = MakeComObject<TestSink>(std::vector<MediaType>{type});
    // Frames dropped other than by a source late for them.
    const auto droppedInTime = [&] {
        LONG dropped = 0;
        source->Out().GetNumDropped(&dropped);
        return dropped - static_cast<LONG>(source->Out().FramesLate());
    };
    // The sink holds on to the first frame while the queue behind it fills and drops.
    sink->Shut();
    TestRig rig;
    ConnectQueued(rig, *source, *sink);
    ASSERT_EQ(rig.Run(), S_OK);
    EXPECT_TRUE(sink->WaitUntilHeld());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return droppedInTime() >= 5; }));
    sink->Open();
    ASSERT_TRUE(sink->WaitForCount(20)); // the frames the queue held came before these
    ASSERT_EQ(rig.Stop(), S_OK);

    LONG dropped = 0;
    ASSERT_EQ(source->Out().GetNumDropped(&dropped), S_OK);
    ASSERT_GT(dropped, static_cast<LONG>(source->Out().FramesLate())); // the queue dropped some
    LONG numbers[DroppedFrames::kRememberedDrops] = {};
    LONG copied = 0;
    ASSERT_EQ(source->Out().GetDroppedInfo(std::size(numbers), numbers, &copied), S_OK);
    std::set<std::uint32_t> arrived;
    for (const Arrival& a : sink->Arrivals())
        arrived.insert(a.frame);
    std::set<LONG> distinct;
    for (LONG i = 0; i < copied; ++i) {
        EXPECT_EQ(arrived.count(static_cast<std::uint32_t>(numbers[i])), 0u) << numbers[i];
        distinct.insert(numbers[i]);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(copied));
}

} // namespace
