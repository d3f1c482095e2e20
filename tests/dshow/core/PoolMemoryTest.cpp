// The allocator's memory, seen through the program's allocation counter: a Commit that
// needs memory takes it, handing samples out and back takes none, and a Decommit gives it
// back as soon as no sample is out.
#include "dshow/core/MemAllocator.h"
#include "dshow/core/support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace dshow;

namespace {

TEST(Allocator, EachCommitAllocatesOnceAndDecommitFreesWhenNothingIsOut)
{
    auto pool = MakeComObject<MemAllocator>();
    ALLOCATOR_PROPERTIES request{2, 4096, 1, 0}, actual{};
    ASSERT_EQ(pool->SetProperties(&request, &actual), S_OK);
    for (int run = 0; run < 3; ++run) {
        std::size_t allocations = AllocationCount();
        ASSERT_EQ(pool->Commit(), S_OK);
        EXPECT_GT(AllocationCount(), allocations) << "run " << run << ": the memory is taken at Commit";

        allocations = AllocationCount();
        ASSERT_EQ(pool->Commit(), S_OK);
        ComPtr<IMediaSample> sample;
        ASSERT_EQ(pool->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
        sample = nullptr;
        EXPECT_EQ(AllocationCount(), allocations) << "run " << run << ": a second Commit, a sample out and back";

        const std::size_t releases = ReleaseCount();
        ASSERT_EQ(pool->Decommit(), S_OK);
        EXPECT_GT(ReleaseCount(), releases) << "run " << run << ": nothing out, so the memory goes";
    }

    // A sample still out keeps the memory until it comes back; committing again meanwhile
    // takes the same memory up again.
    ASSERT_EQ(pool->Commit(), S_OK);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(pool->GetBuffer(held.Put(), nullptr, nullptr, 0), S_OK);
    std::size_t releases = ReleaseCount();
    ASSERT_EQ(pool->Decommit(), S_OK);
    EXPECT_EQ(ReleaseCount(), releases);
    const std::size_t allocations = AllocationCount();
    ASSERT_EQ(pool->Commit(), S_OK);
    EXPECT_EQ(AllocationCount(), allocations);
    ASSERT_EQ(pool->Decommit(), S_OK);
    releases = ReleaseCount();
    held = nullptr;
    EXPECT_GT(ReleaseCount(), releases);
}

} // namespace
