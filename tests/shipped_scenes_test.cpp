// Every scene file in the repository loads without a single error and runs
// a second of play without one.
#include "app/game_registry.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_app_services.h"

#include "support/shipped_scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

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

using nlohmann::json;

const json kNone = json::array();

// Members by reference: value() would hand out copies.
const json& list(const json& object, const char* member) {
    const auto it = object.find(member);
    return it != object.end() ? *it : kNone;
}

const json* findNamed(const json& objects, const std::string& name) {
    for (const json& o : objects) {
        if (o.value("name", "") == name) return &o;
        if (const json* inner = findNamed(list(o, "children"), name)) return inner;
    }
    return nullptr;
}

void collectClicks(const json& object, std::set<std::string>& methods) {
    for (const json& c : list(object, "components"))
        if (c.value("type", "") == "Button")
            for (const json& call : list(c, "onClick"))
                if (call.value("target", "") == "LifeManager") methods.insert(call.value("method", ""));
    for (const json& child : list(object, "children")) collectClicks(child, methods);
}

// A dialog closed without an answer would leave a dead box and no way on, so
// the revive dialog offers its answers only.
TEST(ShippedScenes, TheReviveDialogOffersOnlyReviveAndCancel) {
    for (const char* scene : {"game", "level2", "level3"}) {
        const json doc = json::parse(enginetest::shippedScene(scene));
        const json* dialog = findNamed(list(doc, "objects"), "revivedialog");
        ASSERT_NE(dialog, nullptr) << scene;
        std::set<std::string> methods;
        collectClicks(*dialog, methods);
        EXPECT_EQ(methods, (std::set<std::string>{"continusDialogsubmit", "continusDialogcancel"})) << scene;
    }
}

}  // namespace
