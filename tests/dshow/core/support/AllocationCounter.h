// Allocations of the program (in programs that link AllocationCounter.cpp): every
// operator new, and every malloc, calloc, realloc and aligned allocation, whoever makes it
// (FFmpeg, libjpeg, Qt and the C++ library included), so a test can show that a stretch of
// streaming allocates nothing. Sanitizer builds bring their own malloc; there only
// operator new is counted.
#pragma once

#include <atomic>
#include <cstddef>

std::size_t AllocationCount();
// Blocks given back (free, operator delete), counted as allocations are.
std::size_t ReleaseCount();
// Those made on the calling thread.
std::size_t AllocationCountOnThisThread();
// Whether malloc and its kin are counted in this build.
bool CountsMalloc();
