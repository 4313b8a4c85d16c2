// Every scene file in the repository loads without a single error and runs
// a second of play without one.
#include "app/game_registry.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_app_services.h"

#include <gtest/gtest.h>

namespace {

TEST(ShippedScenes, EveryIndexedSceneLoadsAndRunsCleanly) {
    platform::DirectorySceneSource scenes(VELNOR_SCENE_DIR);
    ASSERT_EQ(scenes.indexError(), "");
    ASSERT_FALSE(scenes.buildOrder().empty());
    platform::ComponentRegistry registry;
    app::registerAllComponents(registry);
    for (const auto& name : scenes.buildOrder()) {
        platform::MemoryLog log;
        platform::SettingsStore store;
        platform::ManualWallClock clock(platform::LocalSeconds{});
        platform::HeadlessAppServices appServices("/tmp", log);
        platform::Engine engine({log, store, clock, appServices, registry, scenes,
                                 [] { return platform::makeBulletPhysicsWorld(); }, 1});
        EXPECT_TRUE(engine.loadSceneNow(name)) << name;
        for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
        for (const auto& e : log.entries) EXPECT_FALSE(e.isError) << name << ": " << e.text;
    }
}

}  // namespace
