// Allocations made through operator new since the program started (in programs that
// link AllocationCounter.cpp).
#pragma once

#include <atomic>
#include <cstddef>

std::size_t AllocationCount();
