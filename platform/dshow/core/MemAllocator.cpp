/*
 * Runs a pool of samples cut from a single memory block. SetProperties fixes the shape, Commit
 * allocates, GetBuffer takes a sample from free_ and waits if there is none, and the sample's last
 * Release comes back through ReleaseBuffer. lock_ guards all of this state. After a Decommit the
 * memory stays until the last outstanding sample has returned.
 */
#include "dshow/core/MemAllocator.h"

#include "dshow/core/Errors.h"
#include "dshow/core/MediaSample.h"

#include <algorithm>
#include <bit>
#include <new>

namespace dshow {

MemAllocator::MemAllocator() = default;

MemAllocator::~MemAllocator() = default;

HRESULT MemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    if (outstanding_ > 0)
        return VFW_E_BUFFERS_OUTSTANDING;
    const LONG align = request->cbAlign == 0 ? 1 : request->cbAlign;
    // Negative values are refused before the cast, since the lowest LONG would look like a single
    // bit as a ULONG. An alignment of 16 passes and 12 does not.
    if (align < 0 || !std::has_single_bit(static_cast<ULONG>(align)))
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    props_ = *request;
    props_.cbAlign = align;
    FreeLocked(); // a new shape: the next Commit allocates afresh
    *actual = props_;
    return S_OK;
}

HRESULT MemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *props = props_;
    return S_OK;
}

HRESULT MemAllocator::Commit()
{
    std::lock_guard lock(lock_);
    if (committed_)
        return S_OK;
    if (props_.cBuffers <= 0 || props_.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    // No pool is made larger than any capture needs (a 4K picture is 33 MB): a driver's
    // impossible mode fails here instead of asking the system for the memory.
    constexpr std::uint64_t kMaxPoolBytes = std::uint64_t{4} << 30;
    // The product is taken in 64 bits, where two positive LONGs cannot overflow.
    if (std::uint64_t(props_.cBuffers) * std::uint64_t(props_.cbBuffer) > kMaxPoolBytes)
        return E_OUTOFMEMORY;
    // The pool can still exist if Decommit ran while samples were out and Commit came before they
    // all returned; it is then used again.
    if (samples_.empty()) {
        try {
            AllocateLocked();
        } catch (const std::bad_alloc&) { // a shape no memory holds fails as a COM call does
            // Drops whatever part of the pool was built before the allocation failed.
            FreeLocked();
            return E_OUTOFMEMORY;
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT MemAllocator::Decommit()
{
    std::lock_guard lock(lock_);
    if (!committed_)
        return S_OK;
    committed_ = false;
    // Holders may still be using the memory of samples that are out; in that case ReleaseBuffer
    // frees the pool later.
    if (outstanding_ == 0)
        FreeLocked();
    // Every waiter in GetBuffer has to wake and find the pool decommitted, or it could wait
    // forever.
    sampleFreed_.notify_all();
    return S_OK;
}

HRESULT MemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    std::unique_lock lock(lock_);
    for (;;) {
        // Checked again after each wait, because a Decommit may have caused the wake-up.
        if (!committed_)
            return VFW_E_NOT_COMMITTED;
        if (!free_.empty())
            break;
        if (flags & AM_GBF_NOWAIT)
            return VFW_E_TIMEOUT;
        sampleFreed_.wait(lock);
    }
    MediaSample* handed = free_.back();
    free_.pop_back();
    ++outstanding_;
    handed->HandOut();
    // An outstanding sample keeps its pool alive.
    AddRef();
    *sample = handed;
    return S_OK;
}

HRESULT MemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    {
        std::lock_guard lock(lock_);
        auto owned = std::find_if(samples_.begin(), samples_.end(),
                                  [&](const auto& s) { return static_cast<IMediaSample*>(s.get()) == sample; });
        // A sample from another pool is refused before any count changes.
        if (owned == samples_.end())
            return E_INVALIDARG;
        (*owned)->ClearProperties();
        free_.push_back(owned->get());
        --outstanding_;
        // This destroys the very sample whose Release is running, which is why that method touches
        // no member afterwards.
        if (!committed_ && outstanding_ == 0)
            FreeLocked();
        sampleFreed_.notify_one();
    }
    // Called after the lock's scope has closed, because deleting the pool destroys lock_ as well.
    Release(); // the reference the sample held; may delete this pool
    return S_OK;
}

std::size_t MemAllocator::SamplesOutstanding() const
{
    std::lock_guard lock(lock_);
    return outstanding_;
}

void MemAllocator::AllocateLocked()
{
    const std::size_t align = static_cast<std::size_t>(props_.cbAlign);
    const std::size_t prefix = static_cast<std::size_t>(props_.cbPrefix);
    // Each buffer starts aligned after its prefix; the stride keeps the next one aligned too.
    const std::size_t stride = (prefix + static_cast<std::size_t>(props_.cbBuffer) + align - 1) / align * align;
    // For a prefix of 8, a buffer of 100 and an alignment of 16, the stride is 123 / 16 * 16 =
    // 112.
    const std::size_t count = static_cast<std::size_t>(props_.cBuffers);
    memory_ = std::make_unique<BYTE[]>(stride * count + align);
    const auto base = reinterpret_cast<std::uintptr_t>(memory_.get());
    // With the same figures and a base of 1004, base plus prefix is 1012, so 12 bytes of padding
    // put the first buffer at 1024. The extra `align` bytes allocated above make room for this
    // padding.
    BYTE* first = memory_.get() + ((align - (base + prefix) % align) % align) + prefix;
    samples_.reserve(count);
    // Room for every sample is reserved now, so returning one to free_ later needs no allocation.
    free_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples_.push_back(std::make_unique<MediaSample>(*this, first + i * stride, props_.cbBuffer));
        free_.push_back(samples_.back().get());
    }
}

void MemAllocator::FreeLocked()
{
    // The free list points at the samples and the samples at the memory, so they go in that order.
    // The caller holds lock_ and no sample may be outstanding.
    free_.clear();
    samples_.clear();
    memory_.reset();
}

} // namespace dshow
