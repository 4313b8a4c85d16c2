// Wraps glibc's allocator: every block's usable size is added when it is
// handed out and taken off when it is freed.
#include "bench/heap_meter.h"

#include <atomic>
#include <cerrno>
#include <malloc.h>
#include <unistd.h>

extern "C" {
// glibc's internal entry points. The wrappers below take over the public names, so calling malloc
// from inside them would recurse without end.
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* added(void* p) {
    if (!p) return p;
    // fetch_add returns the total before this block, hence the second addition: 100 live bytes and
    // a 24-byte block give 124.
    const std::size_t live = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored one at least
    // as high.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}
void removed(void* p) {
    if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

namespace heapmeter {
std::size_t liveBytes() { return g_live.load(); }
void resetPeak() { g_peak.store(g_live.load()); }
std::size_t peakBytes() { return g_peak.load(); }
}  // namespace heapmeter

extern "C" {

void* malloc(std::size_t n) { return added(__libc_malloc(n)); }
void free(void* p) {
    // The size must be read while the block still exists.
    removed(p);
    __libc_free(p);
}
void* calloc(std::size_t count, std::size_t size) { return added(__libc_calloc(count, size)); }
void* realloc(void* p, std::size_t n) {
    const std::size_t old = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, n);
    // If a nonzero request fails, the old block survives and stays counted. Otherwise growing 24
    // usable bytes to 40 nets 16.
    if (q || n == 0) g_live.fetch_sub(old, std::memory_order_relaxed);  // freed or moved
    return added(q);
}
void* memalign(std::size_t alignment, std::size_t n) { return added(__libc_memalign(alignment, n)); }
void* aligned_alloc(std::size_t alignment, std::size_t n) { return added(__libc_memalign(alignment, n)); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    // With 8-byte pointers, 24 passes the first test, but 24 & 23 is 16, so it is refused.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = added(__libc_memalign(alignment, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) { return added(__libc_valloc(n)); }
void* pvalloc(std::size_t n) { return added(__libc_pvalloc(n)); }

}  // extern "C"
