// One engine frame of a shaft scene with about 100 bodies, against stepping
// the same bodies in a bare Bullet world for the same simulated time, both
// in this run. Prints the ratio and the heap allocations per engine frame
// after a warm-up (the aim is 0).
#include "app/game_registry.h"
#include "app/headless_run.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/core/scene_source.h"
#include "platform/headless/headless_app_services.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>

#include "bench/alloc_counter.h"
#include "bench/level_bench.h"
#include "bench/pool_bench.h"
#include "bench/process_bench.h"
#include "bench/retry_bench.h"
#include "bench/screenshot_bench.h"
#include "bench/window_bench.h"

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

// Twelve full rows of eight, by the column and row rule in crateX and crateY.
constexpr int kCrates = 96;
constexpr double kFrame = 1.0 / 60;

// Columns run from -2.8 to 2.8, so the outer crates, 0.5 wide, end at 3.05, short of the walls'
// inner faces at 3.35. Both rigs place their crates through these two functions, which keeps the
// starting layouts the same.
float crateX(int i) { return -2.8f + static_cast<float>(i % 8) * 0.8f; }
// Crate 10 is in row 1, column 2, and so starts at x -1.2, y 1.9. The rows are 0.9 apart and the
// crates 0.5 high, so they start clear of each other and fall into contact.
float crateY(int i) {
    const int row = i / 8;
    return 1.f + static_cast<float>(row) * 0.9f;
}

// Builds the scene as JSON text for the engine to load. The sizes here are full extents, while
// BulletRig gives half extents for the same boxes (8 x 0.5 x 1 here is 4 x 0.25 x 0.5 there). A
// change to a body here needs the same change there, or the ratio compares different work.
std::string shaftScene() {
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "floor"},
                       {"position", {0, -1, 0}},
                       {"components", {{{"type", "BoxCollider"}, {"size", {8, 0.5, 1}}}}}});
    // Centred at height 10 and 30 high, the walls reach from -5 to 25, well above the top row of
    // crates at 10.9.
    for (float x : {-3.6f, 3.6f})
        objects.push_back({{"name", "wall"},
                           {"position", {x, 10, 0}},
                           {"components", {{{"type", "BoxCollider"}, {"size", {0.5, 30, 1}}}}}});
    for (int i = 0; i < kCrates; ++i)
        objects.push_back({{"name", "crate"},
                           {"position", {crateX(i), crateY(i), 0}},
                           {"components",
                            {{{"type", "Rigidbody"}, {"mass", 1}, {"freezePositionZ", true}},
                             {{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.5}}}}}});
    return nlohmann::json{{"objects", objects}}.dump();
}

// The engine with the services it is given. It is declared last so that it is destroyed first,
// while the log, store, clock and scene source it was built with still exist.
struct EngineRig {
    app::NullLog log;
    platform::SettingsStore store;
    platform::ManualWallClock clock{platform::LocalSeconds{}};
    platform::HeadlessAppServices app{"/tmp", log};
    platform::ComponentRegistry registry;
    platform::MemorySceneSource scenes;
    std::unique_ptr<platform::Engine> engine;

    EngineRig() {
        // The component types and the scene text must be in place before the load below, which
        // looks for the scene by name and finds component types named as strings in it.
        app::registerAllComponents(registry);
        scenes.add("shaft", shaftScene());
        engine = std::make_unique<platform::Engine>(platform::EngineServices{
            log, store, clock, app, registry, scenes, [] { return platform::makeBulletPhysicsWorld(); }, 1});
        engine->loadSceneNow("shaft");
    }
};

// The same bodies in a bare Bullet world, stepped by the same fixed-step rule.
struct BulletRig {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Bullet keeps pointers to the four helpers above, so the world is declared after them and
    // destroyed before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    // Declared after the shapes, so the bodies go first and no body outlives the shape it points
    // to.
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    platform::FixedStepper stepper;

    // Takes ownership of the shape. A mass of 0 makes a static body, as the floor and walls are,
    // with zero inertia; a positive mass makes a moving one.
    void add(btCollisionShape* shape, float mass, btVector3 at) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        if (mass > 0) {
            // No movement along z, the counterpart of freezePositionZ in the scene.
            bodies.back()->setLinearFactor(btVector3(1, 1, 0));
            // A sleeping crate would cost almost nothing to step, so the pile is kept awake after
            // it has settled.
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        }
        // The world stores a raw pointer. The body sits in its own heap block, so growth of the
        // vector does not move it.
        world.addRigidBody(bodies.back().get());
    }

    BulletRig() {
        world.setGravity(btVector3(0, -9.81f, 0));
        add(new btBoxShape(btVector3(4, 0.25f, 0.5f)), 0, btVector3(0, -1, 0));
        add(new btBoxShape(btVector3(0.25f, 15, 0.5f)), 0, btVector3(-3.6f, 10, 0));
        add(new btBoxShape(btVector3(0.25f, 15, 0.5f)), 0, btVector3(3.6f, 10, 0));
        for (int i = 0; i < kCrates; ++i)
            add(new btBoxShape(btVector3(0.25f, 0.25f, 0.25f)), 1, btVector3(crateX(i), crateY(i), 0));
    }
    ~BulletRig() {
        // The bodies are members declared after the world and so are destroyed before it; taking
        // them out first leaves the world without pointers to dead bodies.
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void frame() {
        // The step is longer than the frame: 0.1 s holds six frames but five steps, so the number
        // of steps is not the same for every frame.
        const int steps = stepper.advance(kFrame, 0.02);
        // With 0 as the maximum of substeps, Bullet makes one step of exactly the time given and
        // does not run an accumulator of its own on top of the stepper's.
        for (int i = 0; i < steps; ++i) world.stepSimulation(0.02f, 0);
    }
};

void BM_EngineFrame(benchmark::State& state) {
    // Built outside the timed loop, so loading the scene is not measured. The world carries on
    // from one iteration to the next, from falling crates to a settled pile.
    EngineRig rig;
    for (auto _ : state) rig.engine->frame(kFrame);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

void BM_BulletOnly(benchmark::State& state) {
    BulletRig rig;
    for (auto _ : state) rig.frame();
}
BENCHMARK(BM_BulletOnly)->Unit(benchmark::kMicrosecond);

// Prints the usual console table and keeps four CPU times on the side, from which main works out
// its ratios once the benchmarks have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            // The time is in the benchmark's own unit. This one and BM_BulletOnly both report
            // microseconds, so their quotient is a plain ratio; changing the unit of one alone
            // would skew it.
            if (r.benchmark_name() == "BM_EngineFrame") engine = r.GetAdjustedCPUTime();
            if (r.benchmark_name() == "BM_BulletOnly") bullet = r.GetAdjustedCPUTime();
            if (r.benchmark_name() == "BM_DrawBusyLevel") drawn = r.GetAdjustedCPUTime();  // render_bench.cpp
            if (r.benchmark_name() == "BM_ClearAndPresent") bare = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 means that the benchmark did not run, for instance because a filter left it out; main then
    // prints no ratio.
    double engine = 0, bullet = 0, drawn = 0, bare = 0;
};

long allocationsPerFrame() {
    EngineRig rig;
    for (int i = 0; i < 300; ++i) rig.engine->frame(kFrame);  // warm-up: contacts settle, vectors grow
    constexpr int kFrames = 600;
    const long before = heapAllocations();
    for (int i = 0; i < kFrames; ++i) rig.engine->frame(kFrame);
    // Whole division, so the result is rounded down: 1199 allocations over 600 frames give 1, and
    // 0 stands for fewer than 600 in total.
    return (heapAllocations() - before) / kFrames;
}

// The first level played by its finishing script, between the first second
// and just before the end point: taps, rays, forces, the percentage text and
// the lives' refresh, all in steady play.
long allocationsWhilePlaying(long& frames) {
    app::RunOptions options;
    options.scene = "game";
    options.inputFile = VELNOR_LEVEL_SCRIPT;
    // The process id keeps two benchmarks running at once out of each other's data.
    options.dataDir = "/tmp/velnor-bench-" + std::to_string(::getpid());
    // A fixed clock, so that the play does not depend on the day it is run.
    options.clock = "2026-12-23 10:00:00";
    app::NullLog log;
    options.log = &log;
    std::string error;
    auto run = app::HeadlessRun::open(options, error);
    if (!run) {
        std::fprintf(stderr, "cannot play the level: %s\n", error.c_str());
        // No count can be negative, so -1 marks a run that did not open. `frames` is left as the
        // caller set it.
        return -1;
    }
    // The first second is played before the count is taken, which leaves the loading and the first
    // growth of containers out.
    run->runUntil(1.0);
    const long before = heapAllocations();
    const std::int64_t first = run->frames();
    run->runUntil(12.5);
    // Taken from the run itself, not worked out from the 11.5 s asked for, so the printed number
    // is what was really played.
    frames = static_cast<long>(run->frames() - first);
    const long count = heapAllocations() - before;
    // Closed before its folder is deleted. The count was read above, so tearing the run down adds
    // nothing to it.
    run.reset();
    std::filesystem::remove_all(options.dataDir);
    return count;
}

}  // namespace

// --check-allocations: only the counter's self-check and the pool's warm
// takes and releases of a copy without a collider, which must not allocate;
// exits 1 when either fails (run by ctest).
void printPool(const char* item, const PoolAllocations& p) {
    std::printf(
        "pool, warm, %s: %ld takes made %ld heap allocations and %ld frees (%.2f and %.2f per take), "
        "%ld releases %ld and %ld (%.2f and %.2f per release)%s\n",
        item, p.takes, p.takeAllocations, p.takeFrees, p.per(p.takeAllocations), p.per(p.takeFrees), p.takes,
        p.releaseAllocations, p.releaseFrees, p.per(p.releaseAllocations), p.per(p.releaseFrees),
        p.missing ? "; some takes found no copy" : "");
}

int checkAllocations() {
    const PoolAllocations p = poolAllocations("burst");
    printPool("burst", p);
    // Takes that found no copy did no real work, so a count of zero would prove nothing; they fail
    // the check too.
    if (p.missing || !p.none()) {
        std::fprintf(stderr, "a warm take or release touched the heap (or found no copy)\n");
        return 1;
    }
    return 0;
}

// --check-level-allocations [drawn [SCENE]]: a retried play of every shipped
// level (or one), each frame drawn too when asked, whose steady frames must
// not allocate; exits 1 when one does (run by ctest, both ways).
int checkLevelAllocations(bool drawn, std::string_view only) {
    int failed = 0, checked = 0;
    std::string skipped;
    for (const auto& level : bench::finishingScripts(skipped)) {
        if (!only.empty() && level.scene != only) continue;
        ++checked;
        const bench::SteadyAllocations s = bench::steadyAllocations(level, drawn);
        std::printf("%s: %ld heap allocations in %ld steady %sframes of a retried play\n", level.scene.c_str(),
                    s.allocations, s.frames, drawn ? "drawn " : "");
        // No steady frames is a failure as well: zero allocations in zero frames shows nothing.
        if (s.allocations != 0 || s.frames == 0) {
            std::fprintf(stderr, "steady frames of %s touched the heap (velnor_bench --where %s%s shows where)\n",
                         level.scene.c_str(), level.scene.c_str(), drawn ? " drawn" : "");
            failed = 1;
        }
    }
    // A misspelt scene name must not pass as a check in which nothing failed.
    if (checked == 0) {
        std::fprintf(stderr, "no finishing script for the scene %s\n", std::string(only).c_str());
        return 1;
    }
    return failed;
}

// --where SCENE [drawn]: the call stacks that still allocate in steady
// frames of that level.
int whereAllocations(const char* scene, bool drawn) {
    std::string skipped;
    for (const auto& level : bench::finishingScripts(skipped))
        if (level.scene == scene) return bench::printAllocationSites(level, drawn);
    std::fprintf(stderr, "no finishing script for the scene %s\n", scene);
    return 1;
}

// --play SCENE PLAYS [drawn]: plays a level again and again and reports
// nothing, for profilers.
int playForProfiler(const char* scene, int plays, bool drawn) {
    std::string skipped;
    for (const auto& level : bench::finishingScripts(skipped)) {
        if (level.scene != scene) continue;
        bench::LevelRun run(level, plays, drawn);
        for (int p = 0; p < plays && run.ok(); ++p) {
            // The first play uses the level as it was opened, so three plays need two retries. The
            // loop stops early once the run is no longer ok, and that also decides the exit code.
            if (p) run.retry();
            run.play();
        }
        return run.ok() ? 0 : 1;
    }
    std::fprintf(stderr, "no finishing script for the scene %s\n", scene);
    return 1;
}

// --digest SCENE SCRIPT SECONDS: a headless run of that script, printing a
// digest of every live object's world pose (all bits) after each second and
// at the end: two builds that print the same lines simulated the same.
int printDigests(const char* scene, const char* script, double seconds) {
    app::NullLog log;
    app::RunOptions options;
    options.scene = scene;
    options.inputFile = script;
    options.dataDir = "/tmp/velnor-digest-" + std::to_string(::getpid());
    options.clock = "2026-12-23 10:00:00";
    options.log = &log;
    std::string error;
    auto run = app::HeadlessRun::open(options, error);
    if (!run) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::uint64_t digest = 1469598103934665603ull;
    // Folds the bytes in one by one, xor and then multiply, so their order counts as well as their
    // values. The digest is not restarted between frames: the first printed line that differs
    // shows the second in which two builds parted.
    auto mix = [&](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            digest = (digest ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    // Rounds to the nearest frame: at 60 frames a second, 1.01 s is 60.6 frames and becomes 61.
    const auto frames = static_cast<std::int64_t>(seconds * app::kFramesPerSecond + 0.5);
    // Counts from 1 so that f is the number of frames finished, and a multiple of the frame rate
    // is the end of a whole second.
    for (std::int64_t f = 1; f <= frames && !run->session().app().quitRequested(); ++f) {
        run->frame();
        // The objects are mixed in as they are visited, so a different visiting order changes the
        // digest even when the poses are equal.
        run->engine().world().forEachActiveObject([&](platform::GameObject& o) {
            const platform::Vec3 p = o.transform().position();
            const platform::Quat q = o.transform().rotation();
            mix(&p, sizeof p);
            mix(&q, sizeof q);
        });
        if (f % app::kFramesPerSecond == 0 || f == frames)
            std::printf("frame %lld %016llx\n", static_cast<long long>(f), static_cast<unsigned long long>(digest));
    }
    run.reset();
    std::filesystem::remove_all(options.dataDir);
    return 0;
}

int main(int argc, char** argv) {
    // Comes before everything else: the allocation checks and reports below mean nothing if the
    // counting functions are not the ones in use, and at this point the program has started no
    // threads of its own.
    if (const char* problem = allocationCounterProblem(); *problem) {
        std::fprintf(stderr, "the allocation counter does not count: %s\n", problem);
        return 1;
    }
    // The modes from here to --where are matched before the benchmark library sees the arguments.
    // Most of them ask for an exact number of arguments; a call that does not fit falls through to
    // the full benchmark run.
    if (argc == 2 && std::string_view(argv[1]) == "--check-allocations") return checkAllocations();
    // The scene is read from the third place only, after the word drawn. Another word in that
    // place checks the scene undrawn.
    if (argc >= 2 && argc <= 4 && std::string_view(argv[1]) == "--check-level-allocations")
        return checkLevelAllocations(argc >= 3 && std::string_view(argv[2]) == "drawn", argc == 4 ? argv[3] : "");
    if (argc >= 4 && std::string_view(argv[1]) == "--play")
        return playForProfiler(argv[2], std::atoi(argv[3]), argc == 5 && std::string_view(argv[4]) == "drawn");
    if (argc >= 2 && std::string_view(argv[1]) == "--levels") {
        std::string skipped;
        bench::printLevels(bench::measureLevels(bench::finishingScripts(skipped), 10000,
                                                !(argc == 3 && std::string_view(argv[2]) == "undrawn")));
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--processes") {
        std::string skipped;
        bench::printProcesses(bench::measureProcesses(bench::finishingScripts(skipped)));
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--window") {
        std::string skipped;
        bench::printWindow(bench::measureWindow(bench::finishingScripts(skipped)));
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--screenshots") {
        bench::printScreenshots(bench::measureScreenshots());
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--retries") {
        std::string skipped;
        bench::printRetries(bench::measureRetries(bench::finishingScripts(skipped)));
        return 0;
    }
    if (argc == 5 && std::string_view(argv[1]) == "--digest") return printDigests(argv[2], argv[3], std::atof(argv[4]));
    if (argc >= 3 && std::string_view(argv[1]) == "--where")
        return whereAllocations(argv[2], argc == 4 && std::string_view(argv[3]) == "drawn");
    // Removes the library's own flags from argv and lowers argc, so --store-commits below can be
    // combined with them and still be the one argument left.
    benchmark::Initialize(&argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--store-commits") {
        // Only the store's frame commit, for measuring its options.
        benchmark::RunSpecifiedBenchmarks("StoreFrameCommit");
        benchmark::Shutdown();
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both times must be there: with a filter on, one may still be 0 and the division would have
    // no meaning.
    if (reporter.engine > 0 && reporter.bullet > 0)
        std::printf("engine frame / bare Bullet stepping: %.2f\n", reporter.engine / reporter.bullet);
    if (reporter.drawn > 0 && reporter.bare > 0)
        std::printf("drawn frame of level2 / bare SDL clear and present: %.2f\n", reporter.drawn / reporter.bare);
    std::printf("heap allocations per engine frame after warm-up: %ld\n", allocationsPerFrame());
    long frames = 0;
    // A statement of its own, because the call fills in `frames`. Inside the printf the two
    // arguments could be evaluated in either order, and the old 0 might be printed.
    const long playing = allocationsWhilePlaying(frames);
    std::printf("heap allocations in %ld frames of the first level played by its script: %ld\n", frames, playing);
    for (const char* item : {"burst", "dart"}) printPool(item, poolAllocations(item));
    std::string skipped;
    // Found once and shared by the level, retry and process reports, so they cover the same
    // levels.
    const auto levels = bench::finishingScripts(skipped);
    if (!skipped.empty()) std::printf("play scenes without a finishing script: %s\n", skipped.c_str());
    bench::printLevels(bench::measureLevels(levels, 10000, true));
    bench::printRetries(bench::measureRetries(levels));
    bench::printScreenshots(bench::measureScreenshots());
    bench::printProcesses(bench::measureProcesses(levels));
    benchmark::Shutdown();
    return 0;
}
