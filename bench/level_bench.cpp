/*
 * Plays scripted levels repeatedly through LevelRun and reduces each to per-frame times and heap
 * allocation counts. measureLevels opens one session per level for the undrawn figures and, when
 * asked, a second for the drawn ones. Both begin with a warm-up play, then time each retried play
 * and keep its first frame's allocations apart from the steady rest. Bullet's share comes from a
 * probe that adds to a running total, so each play takes the difference across itself.
 * printAllocationSites follows the same order of warm-up, retry and first frame, but collects call
 * stacks for the steady frames and names their addresses through addr2line.
 */
#include "bench/level_bench.h"

#include "bench/alloc_counter.h"
#include "platform/bullet/bullet_physics_world.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Bullet's own time, summed over every stepSimulation call.
std::int64_t g_bulletNs = 0;
// Set by the probe's call before a step and read by the one after it, so the two calls must
// alternate and steps must not overlap.
Clock::time_point g_stepStart;

void timeBulletStep(bool after) {
    const auto now = Clock::now();
    if (!after) g_stepStart = now;
    else g_bulletNs += std::chrono::duration_cast<std::chrono::nanoseconds>(now - g_stepStart).count();
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 4, 9 gives 3; an
// empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Rounds the number of plays up, with a floor of five. For a 300-frame level, 3000 frames need
// 3299 / 300 = 10 plays, while 1000 would need 4 and so get 5. The lower bound on perPlay keeps
// the division from being by zero.
int playsFor(const LevelScript& level, long minFrames) {
    const long perPlay = std::max<long>(1, static_cast<long>(level.frames));
    return static_cast<int>(std::max<long>(5, (minFrames + perPlay - 1) / perPlay));
}

// Fills the undrawn fields of f. If the run cannot be set up it returns early and they keep their
// zero defaults.
void measureUndrawn(const LevelScript& level, long minFrames, LevelFigures& f) {
    const int plays = playsFor(level, minFrames);
    // One play more than is measured, since the warm-up uses up the first play's share of the
    // script events.
    LevelRun run(level, plays + 1, false);
    if (!run.ok()) return;
    const long before = threadHeapAllocations();
    run.play();  // warm-up
    f.firstPlayAllocations = threadHeapAllocations() - before;
    // Installed only after the warm-up, so that play's steps stay out of the Bullet total.
    platform::setBulletStepProbe(timeBulletStep);
    std::vector<double> ratios;
    std::int64_t frameNs = 0, bulletNs = 0;
    long allocations = 0, frees = 0, startAllocations = 0;
    // The process count less this thread's is what other threads have allocated so far. Taking the
    // same difference after the loop and subtracting this one leaves their allocations during the
    // retried plays.
    const long process0 = heapAllocations() - threadHeapAllocations();
    for (int p = 0; p < plays; ++p) {
        // Loading the scene comes before the clock and the counters are read, so its cost is in
        // neither the frame time nor the allocations.
        run.retry();
        const std::int64_t b0 = g_bulletNs;
        const auto t0 = Clock::now();
        const long a0 = threadHeapAllocations();
        run.frame();
        // These readings close the first frame and are also the baseline for the steady ones. The
        // loop after them therefore starts at 1.
        const long al = threadHeapAllocations(), fr = threadHeapFrees();
        startAllocations += al - a0;
        for (std::int64_t i = 1; i < level.frames; ++i) run.frame();
        allocations += threadHeapAllocations() - al;
        frees += threadHeapFrees() - fr;
        const auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
        const std::int64_t b = g_bulletNs - b0;
        frameNs += t;
        bulletNs += b;
        // A play in which no Bullet time was recorded has no ratio and is left out of the median.
        if (b > 0) ratios.push_back(static_cast<double>(t) / static_cast<double>(b));
        // This has to be asked before the next retry, which clears the mark of a finish.
        if (!run.finished()) ++f.unfinishedPlays;
    }
    platform::setBulletStepProbe(nullptr);
    f.otherThreadAllocations = heapAllocations() - threadHeapAllocations() - process0;
    f.plays = plays;
    f.frames = static_cast<long>(plays * level.frames);
    const auto perFrame = [&](double total) { return total / static_cast<double>(f.frames); };
    f.frameUs = perFrame(static_cast<double>(frameNs)) / 1000;
    f.bulletUs = perFrame(static_cast<double>(bulletNs)) / 1000;
    f.ratio = median(ratios);
    // Each play gives up its first frame: 5 plays of 300 frames leave 5 * 299 = 1495 steady ones.
    const double steady = static_cast<double>(plays * (level.frames - 1));
    f.allocations = static_cast<double>(allocations) / steady;
    f.frees = static_cast<double>(frees) / steady;
    f.startFrameAllocations = static_cast<double>(startAllocations) / plays;
}

// The drawn counterpart, in a session of its own. The time covers drawing and presenting as well
// as the simulation, and no Bullet probe is installed, so there is no ratio here.
void measureDrawn(const LevelScript& level, long minFrames, LevelFigures& f) {
    const int plays = playsFor(level, minFrames);
    LevelRun run(level, plays + 1, true);
    if (!run.ok()) return;
    run.play();
    long allocations = 0, frees = 0, startAllocations = 0;
    std::int64_t ns = 0;
    for (int p = 0; p < plays; ++p) {
        run.retry();
        const auto t0 = Clock::now();
        const long a0 = threadHeapAllocations();
        run.frame();
        const long al = threadHeapAllocations(), fr = threadHeapFrees();
        startAllocations += al - a0;
        for (std::int64_t i = 1; i < level.frames; ++i) run.frame();
        allocations += threadHeapAllocations() - al;
        frees += threadHeapFrees() - fr;
        ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    }
    f.drawnFrames = static_cast<long>(plays * level.frames);
    const double steady = static_cast<double>(plays * (level.frames - 1));
    f.drawnAllocations = static_cast<double>(allocations) / steady;
    f.drawnFrees = static_cast<double>(frees) / steady;
    f.drawnStartFrameAllocations = static_cast<double>(startAllocations) / plays;
    f.drawnUs = static_cast<double>(ns) / static_cast<double>(f.drawnFrames) / 1000;
}

}  // namespace

// Two plays' worth of events: one to warm up, one to count after its first frame. A run that fails
// to open returns zero frames, so check that before dividing by it.
SteadyAllocations steadyAllocations(const LevelScript& level, bool drawn) {
    LevelRun run(level, 2, drawn);
    SteadyAllocations out;
    if (!run.ok()) return out;
    run.play();
    run.retry();
    run.frame();
    const long before = threadHeapAllocations();
    for (std::int64_t i = 1; i < level.frames; ++i) run.frame();
    out.allocations = threadHeapAllocations() - before;
    out.frames = static_cast<long>(level.frames - 1);
    return out;
}

std::vector<LevelFigures> measureLevels(const std::vector<LevelScript>& levels, long minFrames, bool drawn) {
    std::vector<LevelFigures> out;
    for (const LevelScript& level : levels) {
        LevelFigures f;
        f.scene = level.scene;
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
        // name.
        f.script = level.file.substr(level.file.find_last_of('/') + 1);
        measureUndrawn(level, minFrames, f);
        if (drawn) measureDrawn(level, minFrames, f);
        out.push_back(f);
    }
    return out;
}

void printLevels(const std::vector<LevelFigures>& figures) {
    std::printf("\nShipped levels, each played by its finishing script and retried in one process\n");
    std::printf("(the first play warms up; the figures are over the retried plays after it):\n");
    std::printf("%-8s %-24s %7s %9s %10s %6s %12s %12s %9s\n", "level", "script", "frames", "frame us", "Bullet us",
                "ratio", "allocs/frame", "drawn allocs", "drawn us");
    for (const LevelFigures& f : figures) {
        std::printf("%-8s %-24s %7ld %9.2f %10.2f %6.2f %12.4f %12.4f %9.1f\n", f.scene.c_str(), f.script.c_str(),
                    f.frames, f.frameUs, f.bulletUs, f.ratio, f.allocations, f.drawnAllocations, f.drawnUs);
        if (f.unfinishedPlays) std::printf("  %d of %d plays did not finish the level\n", f.unfinishedPlays, f.plays);
    }
    for (const LevelFigures& f : figures)
        std::printf("level frame / its Bullet step, %s: %.2f\n", f.scene.c_str(), f.ratio);
    for (const LevelFigures& f : figures)
        std::printf(
            "heap allocations per steady frame, %s: %.4f (frees %.4f) over %ld frames; drawn: %.4f (frees "
            "%.4f) over %ld frames; a play's first frame (the scene's starts): %.1f, drawn %.1f; the "
            "session's first play: %ld in all; other threads meanwhile (store checkpoints, file writes): "
            "%ld\n",
            f.scene.c_str(), f.allocations, f.frees, f.frames - f.plays, f.drawnAllocations, f.drawnFrees,
            f.drawnFrames - f.plays, f.startFrameAllocations, f.drawnStartFrameAllocations, f.firstPlayAllocations,
            f.otherThreadAllocations);
}

// --- where the allocations are ---------------------------------------------------

namespace {

constexpr int kDepth = 24;
using Stack = std::array<void*, kDepth>;
// The allocation callback receives only a size, so it finds its map through this pointer. It is
// set only while printAllocationSites is watching.
std::map<Stack, long>* g_sites = nullptr;

void recordSite(std::size_t) {
    // Zero filling matters: a stack shallower than kDepth leaves null slots, so equal call paths
    // compare equal as map keys and readers can skip the unused slots.
    Stack stack{};
    backtrace(stack.data(), kDepth);
    ++(*g_sites)[stack];
}

// "function at file:line" for each address, through addr2line.
std::map<void*, std::string> symbolize(const std::set<void*>& addresses) {
    // Grouped by module so that addr2line is started once for each binary, not once for each
    // address.
    std::map<std::string, std::vector<std::pair<void*, std::uintptr_t>>> byModule;
    for (void* a : addresses) {
        Dl_info info{};
        // An address that belongs to no loaded module gets no name, and the printer shows it as a
        // question mark.
        if (!dladdr(a, &info) || !info.dli_fname) continue;
        // Return addresses point after the call.
        const auto offset = reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
        byModule[info.dli_fname].push_back({a, offset});
    }
    std::map<void*, std::string> names;
    for (const auto& [module, list] : byModule) {
        std::string command = "addr2line -f -C -e '" + module + "'";
        char hex[32];
        for (const auto& entry : list) {
            std::snprintf(hex, sizeof hex, " 0x%zx", static_cast<std::size_t>(entry.second));
            command += hex;
        }
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) continue;
        char function[4096], place[4096];
        for (const auto& entry : list) {
            // With -f, addr2line answers each address with two lines, function then place, in the
            // order asked. Both must be read together to stay in step; if the output ends early,
            // the remaining addresses stay unnamed.
            if (!std::fgets(function, sizeof function, pipe) || !std::fgets(place, sizeof place, pipe)) break;
            std::string f(function), p(place);
            f.pop_back();
            p.pop_back();
            if (f.size() > 110) f = f.substr(0, 107) + "...";
            const std::string base = module.substr(module.find_last_of('/') + 1);
            names[entry.first] = f + "  [" + (p.starts_with("??") ? base : p.substr(p.find_last_of('/') + 1)) + "]";
        }
        pclose(pipe);
    }
    return names;
}

}  // namespace

// Returns 1 with the error on stderr if the run cannot be set up, otherwise 0.
int printAllocationSites(const LevelScript& level, bool drawn) {
    LevelRun run(level, 2, drawn);
    if (!run.ok()) {
        std::fprintf(stderr, "%s\n", run.error().c_str());
        return 1;
    }
    run.play();
    run.retry();
    std::map<Stack, long> sites;
    {
        Stack warm{};
        backtrace(warm.data(), kDepth);  // loads what backtrace needs before counting
    }
    run.frame();  // the scene's starts
    // The map must be in place before the callback can run, and the callback is removed before the
    // pointer is cleared.
    g_sites = &sites;
    watchAllocations(recordSite);
    for (std::int64_t i = 1; i < level.frames; ++i) run.frame();
    watchAllocations(nullptr);
    g_sites = nullptr;
    long total = 0;
    for (const auto& entry : sites) total += entry.second;

    std::vector<std::pair<long, Stack>> ranked;
    std::set<void*> addresses;
    for (const auto& [stack, count] : sites) {
        ranked.push_back({count, stack});
        for (void* a : stack)
            if (a) addresses.insert(a);
    }
    // Only the counts are compared, so stacks with equal counts come out in no particular order.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto names = symbolize(addresses);
    const auto steady = static_cast<long long>(level.frames - 1);
    std::printf("%s%s: %ld heap allocations in %lld steady frames of a retried play (%.4f a frame), %zu call stacks\n",
                level.scene.c_str(), drawn ? " drawn" : "", total, steady,
                static_cast<double>(total) / static_cast<double>(steady), ranked.size());
    for (const auto& [count, stack] : ranked) {
        std::printf("\n%ld from:\n", count);
        int shown = 0;
        for (void* a : stack) {
            // Up to 12 named or unknown callers are printed of the 24 recorded. The counter's own
            // frames, dropped by name below, do not use up that allowance.
            if (!a || shown == 12) continue;
            const auto it = names.find(a);
            const std::string name = it == names.end() ? "?" : it->second;
            if (name.find("alloc_counter") != std::string::npos || name.starts_with("recordSite") ||
                name.starts_with("counted"))
                continue;
            std::printf("    %s\n", name.c_str());
            ++shown;
        }
    }
    return 0;
}

}  // namespace bench
