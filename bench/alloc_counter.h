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
// The same, made by the calling thread only: what a frame costs, without
// the store's checkpoints and file writes that other threads run meanwhile.
long threadHeapAllocations();
long threadHeapFrees();

// Whether the counter sees what it should: a 100-character std::string is
// one allocation and one free. Empty when it does; otherwise what it saw.
const char* allocationCounterProblem();

// Calls `watch` with the size of every counted allocation (none: stops).
// The watcher's own allocations are not passed to it again. For the
// benchmark's report of where steady frames still allocate.
using AllocationWatcher = void (*)(std::size_t size);
void watchAllocations(AllocationWatcher watch);

// Live heap bytes (usable sizes of the blocks handed out and not yet freed),
// and the most live at once since the last reset: memory budgets of one call.
namespace heapmeter {
std::size_t liveBytes();
void resetPeak();  // a new peak from what is live now
std::size_t peakBytes();
}  // namespace heapmeter
