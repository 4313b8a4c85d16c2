// One drawn frame of the busy coin level (159 coins) at 540 x 960 in SDL's
// software renderer, against a frame that only clears and presents the same
// kind of surface, in the same run; frame_bench.cpp's reporter prints the
// ratio.
#include "app/headless_run.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/software_canvas.h"

#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <unistd.h>
#include <filesystem>

namespace {

void BM_DrawBusyLevel(benchmark::State& state) {
    app::NullLog log;
    app::RunOptions options;
    options.scene = "level2";
    options.dataDir = "/tmp/velnor-render-bench-" + std::to_string(::getpid());
    options.clock = "2026-12-23 10:00:00";
    options.log = &log;
    std::string error;
    auto run = app::HeadlessRun::open(options, error);
    if (!run || !run->enableDrawing(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    run->runUntil(0.5);
    run->drawNow();  // warm-up: texts and fonts made once
    const long before = heapAllocations();
    for (auto _ : state) benchmark::DoNotOptimize(run->drawNow());
    // Ours and SDL's: a steady frame should make none.
    state.counters["allocs/frame"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
    run.reset();
    std::filesystem::remove_all(options.dataDir);
}
BENCHMARK(BM_DrawBusyLevel)->Unit(benchmark::kMicrosecond);

void BM_ClearAndPresent(benchmark::State& state) {
    std::string error;
    auto canvas = platform::SoftwareCanvas::create(error);
    if (!canvas) {
        state.SkipWithError(error.c_str());
        return;
    }
    SDL_Renderer* r = canvas->renderer();
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 20, 23, 36, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        benchmark::DoNotOptimize(canvas->surface()->pixels);
    }
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
