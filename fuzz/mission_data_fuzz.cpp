// The mission data reader on any bytes: it must refuse (saying where) or
// read without a fault, in heap bounded by the input's size, and whatever it
// reads must write back to a file that reads again and writes the same bytes.
#include "progress/mission_data_file.h"

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

// Live heap bytes, through the sanitizer's allocator hooks.
std::int64_t g_live = 0;  // signed: blocks made before the hooks may be freed after
std::int64_t g_peak = 0;
void onMalloc(const volatile void*, std::size_t size) {
    g_live += static_cast<std::int64_t>(size);
    if (g_live > g_peak) g_peak = g_live;
}
void onFree(const volatile void* p) {
    g_live -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

// The most heap one input needed, said at exit.
struct Worst {
    std::size_t peak = 0, size = 0;
};
Worst g_worst;
struct Summary {
    ~Summary() {
        std::fprintf(stderr, "mission data fuzz: most heap for one input %zu bytes (a %zu-byte input)\n", g_worst.peak,
                     g_worst.size);
    }
} g_summary;

constexpr std::size_t kHeapPerByte = 32;
constexpr std::size_t kHeapBase = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    g_peak = g_live;
    const std::int64_t before = g_live;
    auto missions = progress::decodeMissions(std::span<const std::uint8_t>(data, size), error);
    const auto peak = static_cast<std::size_t>(g_peak - before);
    if (peak > g_worst.peak) g_worst = {peak, size};
    if (peak > kHeapPerByte * size + kHeapBase) {
        std::fprintf(stderr, "reading %zu bytes took %zu bytes of heap\n", size, peak);
        std::abort();
    }
    if (!missions) {
        if (error.find(" at byte ") == std::string::npos) std::abort();
        return 0;
    }
    const auto written = progress::encodeMissions(*missions);
    const auto again = progress::decodeMissions(written, error);
    if (!again || progress::encodeMissions(*again) != written) std::abort();
    return 0;
}
