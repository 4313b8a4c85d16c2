// Takes and releases of the object pool in a whole engine with Bullet, once
// every copy has been taken before: a copy with no collider (a burst), and a
// dart (a solid collider, so each take adds a body to the physics world and
// each release removes it). Prints the heap allocations and frees per take
// and per release; the pool and the engine's world should add none.
#include "app/game_registry.h"
#include "app/headless_run.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/core/object_pool.h"
#include "platform/core/scene_source.h"
#include "platform/headless/headless_app_services.h"

#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "bench/pool_bench.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kCopies = 8;

const char* const kScene = R"({
  "objects": [
    {"name": "pool", "components": [{"type": "ObjectPool", "items": [
      {"template": "template:burst", "capacity": 8},
      {"template": "template:dart", "capacity": 8}]}]},
    {"name": "floor", "position": [0, -5, 0], "components": [{"type": "BoxCollider", "size": [8, 0.5, 1]}]}
  ],
  "templates": [
    {"name": "burst", "components": [{"type": "ParticleSystem", "duration": 0.5}]},
    {"name": "dart", "tag": "dart", "components": [
      {"type": "BoxCollider", "size": [0.6, 0.15, 0.15]}, {"type": "dartmove", "speed": 3}]}
  ]
})";

struct PoolRig {
    app::NullLog log;
    platform::SettingsStore store;
    platform::ManualWallClock clock{platform::LocalSeconds{}};
    platform::HeadlessAppServices app{"/tmp", log};
    platform::ComponentRegistry registry;
    platform::MemorySceneSource scenes;
    std::unique_ptr<platform::Engine> engine;
    platform::ObjectPool* pool = nullptr;
    platform::GameObject* out[kCopies] = {};

    PoolRig() {
        app::registerAllComponents(registry);
        scenes.add("range", kScene);
        engine = std::make_unique<platform::Engine>(platform::EngineServices{
            log, store, clock, app, registry, scenes, [] { return platform::makeBulletPhysicsWorld(); }, 1});
        engine->loadSceneNow("range");
        pool = platform::ObjectPool::in(engine->world());
        // Every copy taken once and started, then all given back.
        for (const char* item : {"burst", "dart"}) {
            takeAll(item);
            engine->frame(1.0 / 60);
            releaseAll();
        }
        engine->frame(1.0 / 60);
    }
    void takeAll(const char* item) {
        for (int i = 0; i < kCopies; ++i) out[i] = pool->take(item, {static_cast<float>(i) - 3.5f, 2, 0}, {});
    }
    void releaseAll() {
        for (int i = 0; i < kCopies; ++i)
            if (out[i]) pool->release(*out[i]);
    }
};

void BM_PoolTakeRelease(benchmark::State& state) {
    PoolRig rig;
    const char* item = state.range(0) == 0 ? "burst" : "dart";
    state.SetLabel(item);
    for (auto _ : state) {
        rig.takeAll(item);
        rig.releaseAll();
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_PoolTakeRelease)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace

PoolAllocations poolAllocations(const char* item) {
    PoolRig rig;
    constexpr int kRounds = 200;
    PoolAllocations counts;
    for (int round = 0; round < kRounds; ++round) {
        const long a0 = heapAllocations(), f0 = heapFrees();
        rig.takeAll(item);
        const long a1 = heapAllocations(), f1 = heapFrees();
        rig.releaseAll();
        counts.takeAllocations += a1 - a0;
        counts.takeFrees += f1 - f0;
        counts.releaseAllocations += heapAllocations() - a1;
        counts.releaseFrees += heapFrees() - f1;
        for (const platform::GameObject* o : rig.out) counts.missing += o ? 0 : 1;
    }
    counts.takes = kRounds * kCopies;
    return counts;
}
