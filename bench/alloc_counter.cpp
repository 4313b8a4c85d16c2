// Kept in its own file so that no caller sees these definitions inline.
//
// The definitions replace glibc's for the whole process (the executable's
// symbols come first), and each one counts and then calls glibc's own entry.
#include "bench/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include <malloc.h>

// glibc's own entry points, which the interposed functions below pass on to.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {
// These are constant-initialized, so they are ready even when malloc runs before the first
// constructor. Relaxed updates suffice because the numbers guard no other data.
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<AllocationWatcher> g_watcher{nullptr};
// Set while this thread is inside the watcher: an allocation made there is still counted but does
// not call the watcher again, which would recurse.
thread_local bool t_inWatcher = false;
thread_local long t_allocations = 0;
thread_local long t_frees = 0;

void freed() {
    g_frees.fetch_add(1, std::memory_order_relaxed);
    ++t_frees;
}

void counted(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    if (AllocationWatcher watch = g_watcher.load(std::memory_order_relaxed); watch && !t_inWatcher) {
        t_inWatcher = true;
        watch(size);
        t_inWatcher = false;
    }
}

// Adds the usable size, which can exceed the size asked for, because removed() can read that same
// figure back from the block alone. A null block passes through uncounted.
void* added(void* block) {
    if (!block) return block;
    const std::size_t size = malloc_usable_size(block);
    const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak: with live 500 and peak 400, another thread's 450 means
    // another try, its 600 ends the loop.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
    return block;
}

void removed(void* block) {
    if (block) g_live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}
}  // namespace

long heapAllocations() { return g_allocations.load(); }
long heapFrees() { return g_frees.load(); }
long threadHeapAllocations() { return t_allocations; }
long threadHeapFrees() { return t_frees; }
void watchAllocations(AllocationWatcher watch) { g_watcher.store(watch); }

namespace heapmeter {
std::size_t liveBytes() { return g_live.load(); }
void resetPeak() { g_peak.store(g_live.load()); }
std::size_t peakBytes() { return g_peak.load(); }
}  // namespace heapmeter

extern "C" {

void* malloc(std::size_t size) noexcept {
    counted(size);
    return added(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    counted(count * size);
    return added(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) noexcept {
    if (size == 0 && block) freed();  // glibc frees it
    else counted(size);
    // Read before the call, since the old block may be gone afterwards.
    const std::size_t old = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    // A null result for a non-zero size is a failure that leaves the old block in place, so its
    // bytes stay in the live count. Growing from 24 to 40 usable bytes takes off 24 here and adds
    // 40 below.
    if (moved || size == 0) g_live.fetch_sub(old, std::memory_order_relaxed);  // freed or moved
    return added(moved);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
    // The product must not wrap: with 64-bit sizes, 2 to the power 60 elements of 16 bytes would
    // come out as 0. An accepted request is counted by realloc, so not here.
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, count * size);
}

void free(void* block) noexcept {
    if (block) freed();
    // The usable size has to be read while the block still exists.
    removed(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    counted(size);
    return added(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    counted(size);
    return added(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    counted(size);
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16 and
    // is refused.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = added(__libc_memalign(alignment, size));
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    counted(size);
    return added(__libc_valloc(size));
}

void* pvalloc(std::size_t size) noexcept {
    counted(size);
    return added(__libc_pvalloc(size));
}

}  // extern "C"

const char* allocationCounterProblem() {
    const long allocations = heapAllocations();
    const long frees = heapFrees();
    {
        // Too long for the string object itself, so it takes a heap block, given back at the
        // closing brace. The counts are process-wide, so no other thread may allocate meanwhile.
        std::string text(100, 'x');
        asm volatile("" : : "r"(text.data()) : "memory");  // the string must really exist
    }
    if (heapAllocations() - allocations != 1) return "a 100-character string did not count one allocation";
    if (heapFrees() - frees != 1) return "a 100-character string did not count one free";
    return "";
}
