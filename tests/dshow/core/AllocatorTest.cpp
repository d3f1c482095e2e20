// The fixed-pool allocator and its samples.
#include "dshow/core/Errors.h"
#include "dshow/core/MemAllocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace dshow;
using namespace std::chrono_literals;

namespace {

// Returns the pool already committed, so a test that needs the uncommitted state has to build its
// own.
ComPtr<MemAllocator> MakePool(LONG count, LONG size, LONG align = 1, LONG prefix = 0)
{
    auto pool = MakeComObject<MemAllocator>();
    ALLOCATOR_PROPERTIES request{count, size, align, prefix}, actual{};
    EXPECT_EQ(pool->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(pool->Commit(), S_OK);
    return pool;
}

TEST(Allocator, RefusesBadPropertiesAndUncommittedUse)
{
    auto pool = MakeComObject<MemAllocator>();
    ComPtr<IMediaSample> sample;
    // The steps follow the pool's life: no buffers before Commit, no Commit before a size is set,
    // and no new properties after Commit. The refused alignment of 3 is not a power of two, and
    // the refusal leaves the pool open for a corrected request.
    EXPECT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(pool->Commit(), VFW_E_SIZENOTSET);
    ALLOCATOR_PROPERTIES request{2, 64, 3, 0}, actual{};
    EXPECT_EQ(pool->SetProperties(&request, &actual), VFW_E_BADALIGN);
    request.cbAlign = 16;
    EXPECT_EQ(pool->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    EXPECT_EQ(pool->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
}

// A pool no memory holds (the buffers of a huge picture) fails Commit as a COM call fails.
TEST(Allocator, APoolNoMemoryHoldsFailsCommitWithOutOfMemory)
{
    auto pool = MakeComObject<MemAllocator>();
    ALLOCATOR_PROPERTIES request{0x7FFFFFFF, 0x7FFFFFFF, 1, 0}, actual{};
    // SetProperties accepts the request, about 4.6 * 10^18 bytes in total, since memory is first
    // needed at Commit. After the failure the pool must still count as uncommitted.
    ASSERT_EQ(pool->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(pool->Commit(), E_OUTOFMEMORY);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

TEST(Allocator, FixedPoolWithAlignedBuffersAndNoWaitOption)
{
    // The 8 prefix bytes lie in front of the pointer that GetPointer returns, and it is that
    // pointer, not the start of the prefix, that must be a multiple of 32.
    auto pool = MakePool(3, 100, 32, 8);
    ComPtr<IMediaSample> samples[3];
    for (auto& s : samples) {
        ASSERT_EQ(pool->GetBuffer(s.Put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
        BYTE* data = nullptr;
        s->GetPointer(&data);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 32, 0u);
        EXPECT_EQ(s->GetSize(), 100);
        std::fill(data - 8, data + 100, BYTE{0xAB}); // the prefix and the buffer are ours to write
    }
    EXPECT_NE(samples[0], samples[1]);
    ComPtr<IMediaSample> none;
    // All three buffers are out, so without AM_GBF_NOWAIT this call would block for good.
    EXPECT_EQ(pool->GetBuffer(none.Put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // Holds no reference, so that clearing samples[1] really returns the sample; afterwards the
    // pointer is just compared.
    IMediaSample* returned = samples[1].Get();
    BYTE* returnedData = nullptr;
    returned->GetPointer(&returnedData);
    samples[1] = nullptr;
    ComPtr<IMediaSample> again;
    ASSERT_EQ(pool->GetBuffer(again.Put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(again.Get(), returned);
    BYTE* data = nullptr;
    again->GetPointer(&data);
    EXPECT_EQ(data, returnedData) << "the same buffer, not a new one";
}

TEST(Allocator, ReturnedSampleComesBackWithClearProperties)
{
    // With a single buffer the second GetBuffer must hand out the same sample, and anything left
    // from the first use would show.
    auto pool = MakePool(1, 16);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = 10, end = 20;
    // One byte above the size of 16 is refused, while exactly 16 is a valid length.
    EXPECT_EQ(sample->SetActualDataLength(17), VFW_E_BUFFER_OVERFLOW);
    sample->SetActualDataLength(16);
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    sample->SetMediaType(&type);
    sample = nullptr;

    ASSERT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 0);
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    AM_MEDIA_TYPE* changed = nullptr;
    EXPECT_EQ(sample->GetMediaType(&changed), S_FALSE);

    sample->SetTime(&start, nullptr);
    // A start without a stop is reported by a success code of its own, and the stop is then given
    // as one unit after the start.
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(end, start + 1);
}

TEST(Allocator, BlockingGetBufferWakesOnReleaseAndOnDecommit)
{
    auto pool = MakePool(1, 16);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(pool->GetBuffer(held.Put(), nullptr, nullptr, 0), S_OK);

    auto waiter = std::async(std::launch::async, [&] {
        // Local to the lambda, so the buffer is back in the pool before the future becomes ready.
        // The GetBuffer after waiter.get() therefore finds it free.
        ComPtr<IMediaSample> sample;
        return pool->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    });
    // A timeout is the wanted result here: the call must still be waiting while the one buffer is
    // held.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    held = nullptr;
    EXPECT_EQ(waiter.get(), S_OK);

    ASSERT_EQ(pool->GetBuffer(held.Put(), nullptr, nullptr, 0), S_OK);
    auto stopped = std::async(std::launch::async, [&] {
        ComPtr<IMediaSample> sample;
        return pool->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    });
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    // No buffer comes back in this case, so Decommit itself has to wake the waiting thread, which
    // then gets an error and no sample.
    pool->Decommit();
    EXPECT_EQ(stopped.get(), VFW_E_NOT_COMMITTED);
}

TEST(Allocator, OutstandingSampleKeepsThePoolAlive)
{
    auto pool = MakePool(2, 16);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    pool->Decommit();
    // Decommit can't take back a sample in use, so one of the two still counts as outstanding.
    EXPECT_EQ(pool->SamplesOutstanding(), 1u);
    pool = nullptr; // the sample still holds the pool
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    data[15] = 1; // still valid memory
    sample = nullptr; // the last reference: sample and pool go
}

} // namespace
