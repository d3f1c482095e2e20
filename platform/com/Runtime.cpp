/*
 * Counts apartment initialisations per thread and takes task memory from the C heap, so its blocks
 * are released with CoTaskMemFree.
 */
#include "com/Runtime.h"

#include <cstdlib>

namespace {
thread_local int initialisations = 0;
}

HRESULT CoInitializeEx(void*, DWORD) { return initialisations++ == 0 ? S_OK : S_FALSE; }

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    if (initialisations > 0)
        --initialisations;
}

// Zero bytes become one, so null only ever means failure.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* CoTaskMemRealloc(void* block, std::size_t size) { return std::realloc(block, size == 0 ? 1 : size); }

void CoTaskMemFree(void* block) { std::free(block); }
