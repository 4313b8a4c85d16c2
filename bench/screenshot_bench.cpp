/*
 * Plays the first level headless with a script that asks for a screenshot at regular frames, and
 * times every frame on its own. The times are split into frames with a screenshot and frames
 * without, and the median of each is kept. The PNG encoding is then timed separately with a few
 * writers on the last drawn picture, and everything written is deleted.
 */
#include "bench/screenshot_bench.h"

#include "app/headless_run.h"
#include "platform/core/log.h"
#include "platform/render/screenshot_writer.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kShots = 20;
constexpr int kEvery = 30;  // frames between shots

// Takes its own copy to sort; an even count gives the upper middle value, and an empty list gives
// 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

ScreenshotFigures measureScreenshots() {
    ScreenshotFigures f;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velnor-bench-shots-" + std::to_string(::getpid()));
    app::RunOptions options;
    options.scene = "game";
    options.dataDir = (dir / "data").string();
    options.screenshotDir = (dir / "shots").string();
    options.clock = "2026-12-23 10:00:00";
    app::NullLog log;
    options.log = &log;
    platform::InputScript script;
    for (int i = 0; i < kShots; ++i) {
        platform::ScriptEvent e;
        e.kind = platform::ScriptEvent::Kind::Screenshot;
        // Shots fall on frames 30, 60 and so on up to 600; frame 0 has none.
        e.frame = kEvery * (i + 1);
        e.text = "shot" + std::to_string(i);
        script.events.push_back(e);
    }
    std::string error;
    auto run = app::HeadlessRun::open(options, std::move(script), error);
    // The caller still gets a result, with all figures 0.
    if (!run) {
        std::fprintf(stderr, "screenshots: %s\n", error.c_str());
        return f;
    }
    std::vector<double> shot, plain;
    // Runs to 600 inclusive, or the last shot would be missed: 601 frames, 20 of them with a shot.
    // The sorting below repeats the script's arithmetic, so kEvery must serve both; frame 0
    // divides by 30 as well and has to be excluded by name.
    for (int frame = 0; frame <= kEvery * kShots; ++frame) {
        const auto t0 = Clock::now();
        run->frame();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        (frame > 0 && frame % kEvery == 0 ? shot : plain).push_back(ms);
    }
    run->runUntil(0);
    // The encoding the worker does, timed on its own.
    std::vector<double> encode;
    platform::MemoryLog quiet;
    const platform::SoftwareCanvas* canvas = run->drawNow();
    // Without a canvas the loop is skipped, and encodeMs comes out as 0.
    for (int i = 0; canvas && i < 5; ++i) {
        platform::ScreenshotWriter writer(quiet);
        const auto t0 = Clock::now();
        if (!writer.save(*canvas->surface(), (dir / "encode.png").string(), error)) break;
        // The clock is read after finish(), not after save(), so that the time is not just that of
        // handing the picture over.
        writer.finish();
        encode.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // The run is closed before the folder with its data is deleted.
    run.reset();
    fs::remove_all(dir);
    f.shots = static_cast<int>(shot.size());
    f.shotFrameMs = median(shot);
    f.plainFrameMs = median(plain);
    f.encodeMs = median(encode);
    return f;
}

void printScreenshots(const ScreenshotFigures& f) {
    std::printf("\nScreenshots of the first level (%d, headless):\n", f.shots);
    std::printf(
        "screenshot frame: %.3f ms (a frame without one: %.3f ms); encoding and writing the PNG, on the "
        "writer's thread: %.2f ms\n",
        f.shotFrameMs, f.plainFrameMs, f.encodeMs);
}

}  // namespace bench
