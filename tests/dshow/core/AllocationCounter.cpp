/*
 * Counts heap allocations and releases of the whole program, so that tests can compare the numbers
 * before and after a piece of code. In the normal build it replaces the malloc family and forwards
 * to glibc's internal entry points, and operator new and delete are counted through it. In
 * sanitizer builds malloc stays untouched and the operators count for themselves.
 */
#include "dshow/core/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring their own malloc, which must stay in place.
#define ALLOCATION_COUNTER_MALLOC 0
#else
#define ALLOCATION_COUNTER_MALLOC 1
#endif

namespace {
// Constant initialization matters: malloc may run before dynamic initializers do.
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> releases{0};
thread_local std::size_t threadAllocations = 0; // static TLS in the program: no allocation of its own

void Count()
{
    // Relaxed order is enough, as the number orders no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}
void CountRelease(void* p)
{
    if (p)
        releases.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

std::size_t AllocationCount() { return allocations.load(); }
std::size_t ReleaseCount() { return releases.load(); }
std::size_t AllocationCountOnThisThread() { return threadAllocations; }
bool CountsMalloc() { return ALLOCATION_COUNTER_MALLOC != 0; }

#if ALLOCATION_COUNTER_MALLOC
// The program's own malloc family, in front of the C library's: the dynamic linker binds
// every library's calls to these.
extern "C" {
// Calling malloc from inside the replacement would recurse, so these go straight to glibc.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    // Counts as one allocation even if the block stays in place, and not as a release.
    Count();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t size)
{
    Count();
    *p = __libc_memalign(alignment, size);
    // A null result for size zero is a success.
    return *p || size == 0 ? 0 : ENOMEM;
}
void* valloc(std::size_t size)
{
    Count();
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size)
{
    Count();
    return __libc_pvalloc(size);
}
void free(void* p)
{
    CountRelease(p);
    __libc_free(p);
}
}

void* operator new(std::size_t size)
{
    // The malloc above does the counting, so there is no Count here. Size zero becomes 1 because
    // new must not return null.
    if (void* p = malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#else
void* operator new(std::size_t size)
{
    Count();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#endif

void* operator new[](std::size_t size) { return operator new(size); }

namespace {
void Release(void* p)
{
#if !ALLOCATION_COUNTER_MALLOC
    CountRelease(p); // free is not ours to count in this build
#endif
    std::free(p);
}
} // namespace

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
