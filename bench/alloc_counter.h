// Counts the heap allocations of the whole process, and the bytes live at
// once. The malloc family is
// defined in alloc_counter.cpp and handed on to glibc, so operator new (which
// allocates through malloc), C libraries such as SDL, and Bullet's aligned
// allocator are all counted.
#pragma once

#include <cstddef>

// malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign, valloc,
// pvalloc and reallocarray calls that asked for memory.
long heapAllocations();
// free calls given a block (free(nullptr) is not counted).
long heapFrees();

// Whether the counter sees what it should: a 100-character std::string is
// one allocation and one free. Empty when it does; otherwise what it saw.
const char* allocationCounterProblem();

// Live heap bytes (usable sizes of the blocks handed out and not yet freed),
// and the most live at once since the last reset: memory budgets of one call.
namespace heapmeter {
std::size_t liveBytes();
void resetPeak();  // a new peak from what is live now
std::size_t peakBytes();
}  // namespace heapmeter
