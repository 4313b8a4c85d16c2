/*
 * Times loading a level over itself against loading it once in a new session, and counts the heap
 * allocations of the reloads. Each level gets its own session with a memory store, so no level
 * starts with what another one left. After the first load, frames are played before each reload,
 * so that it replaces a scene in use. measureRetries() returns one entry per level that could be
 * opened, and printRetries() turns them into ratios and milliseconds.
 */
#include "bench/retry_bench.h"

#include "bench/alloc_counter.h"
#include "platform/core/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

constexpr int kRetries = 40;
// Half a second of play at the 1/60 s step used below.
constexpr int kFramesBetween = 30;

}  // namespace

std::vector<RetryFigures> measureRetries(const std::vector<LevelScript>& levels) {
    std::vector<RetryFigures> out;
    for (const LevelScript& level : levels) {
        RetryFigures f;
        f.scene = level.scene;
        app::RunOptions options;
        options.scene = level.scene;
        options.memoryStore = true;
        // Declared before the session, which is given its address through the options, so it is
        // destroyed after it.
        app::NullLog log;
        options.log = &log;
        std::string error;
        auto session = app::Session::open(options, true, error);
        // A level that cannot be opened gets no entry, and its error is not reported.
        if (!session) continue;
        const auto t1 = Clock::now();
        session->engine().loadSceneNow(level.scene);
        f.firstLoadUs = microsSince(t1);
        std::vector<double> times;
        long allocations = 0;
        for (int i = 0; i < kRetries; ++i) {
            for (int k = 0; k < kFramesBetween; ++k) session->frame(1.0 / 60);
            // The counter is read before the clock starts, so reading it is not part of the time.
            const long a0 = threadHeapAllocations();
            const auto t = Clock::now();
            session->engine().loadSceneNow(level.scene);
            times.push_back(microsSince(t));
            allocations += threadHeapAllocations() - a0;
        }
        std::sort(times.begin(), times.end());
        // The upper middle value: index 20 of the 40 sorted times.
        f.retryUs = times[times.size() / 2];
        f.retries = kRetries;
        // A mean over the 40 retries, unlike the time, which is a median.
        f.retryAllocations = static_cast<double>(allocations) / kRetries;
        out.push_back(f);
    }
    return out;
}

void printRetries(const std::vector<RetryFigures>& figures) {
    std::printf("\nRetries: the level loaded again over itself, against its first load in a fresh session:\n");
    for (const RetryFigures& f : figures)
        std::printf(
            "retry / first load, %s: %.2f (retry %.3f ms, median of %ld, %.0f heap allocations each; first "
            "load %.3f ms)\n",
            f.scene.c_str(), f.firstLoadUs > 0 ? f.retryUs / f.firstLoadUs : 0, f.retryUs / 1000, f.retries,
            f.retryAllocations, f.firstLoadUs / 1000);
}

}  // namespace bench
