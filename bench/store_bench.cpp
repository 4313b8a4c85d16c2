// A frame's store commit as level2 makes one for each coin: one int changed,
// endFrame() on the SQLite store with its default options, checkpoint thread
// included. Sustained over many commits, so the WAL's growth and its
// checkpoints are part of the figure. Also counts the frame thread's heap
// allocations per commit (the aim is 0).
#include "app/session.h"
#include "platform/core/settings_store.h"
#include "platform/sqlite/sqlite_store_backend.h"

#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void BM_StoreFrameCommit(benchmark::State& state) {
    char dirTemplate[] = "/tmp/velnor-store-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        state.SkipWithError("could not make a folder");
        return;
    }
    app::NullLog log;
    {
        platform::SettingsStore store(platform::openSqliteStore(fs::path(dir) / "settings.db", log));
        // The keys a play holds before its coins.
        for (const char* key : {"level", "lives", "bestcoins", "sound", "music"}) store.setInt(key, 1);
        store.setInt("currentcoins", 0);
        store.endFrame();
        std::int32_t coins = 0;
        const long allocationsBefore = threadHeapAllocations();
        for (auto _ : state) {
            store.setInt("currentcoins", ++coins);
            store.endFrame();
        }
        const long allocations = threadHeapAllocations() - allocationsBefore;
        state.counters["allocs/commit"] =
            benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_StoreFrameCommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
