// A fixed pool of samples. Commit allocates every buffer at once; after that, handing
// out and taking back samples never allocates. GetBuffer waits for a free sample unless
// AM_GBF_NOWAIT is given. Decommit wakes every waiter; the memory goes when the last
// sample outstanding comes back.
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"
#include "dshow/core/MediaSample.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace dshow {

class MemAllocator final : public ComObject<IMemAllocator>, public SampleOwner {
public:
    MemAllocator();
    ~MemAllocator() override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    // Called by a sample of this pool when its last reference goes.
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    std::size_t SamplesOutstanding() const;

private:
    void AllocateLocked();
    void FreeLocked();

    mutable std::mutex lock_;
    std::condition_variable sampleFreed_;
    ALLOCATOR_PROPERTIES props_{};
    bool committed_ = false;
    std::unique_ptr<BYTE[]> memory_;
    std::vector<std::unique_ptr<MediaSample>> samples_;
    std::vector<MediaSample*> free_;
    std::size_t outstanding_ = 0;
};

} // namespace dshow
