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
        platform::Engine engine(
            {log, store, clock, appServices, registry, scenes, [] { return platform::makeBulletPhysicsWorld(); }, 1});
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

void collectEffects(const json& object, std::set<std::string>& effects) {
    for (const json& c : list(object, "components"))
        if (const auto it = c.find("effect"); it != c.end() && it->is_string()) effects.insert(it->get<std::string>());
    for (const json& child : list(object, "children")) collectEffects(child, effects);
}

// An effect a level object makes at an event (a door, a bubble, a line)
// comes from the scene's pool, ready when the scene loads: steady play makes
// no objects, whether or not a committed script happens to set it off.
TEST(ShippedScenes, EveryEffectOfAPlaySceneHasACopyInItsPool) {
    platform::DirectorySceneSource scenes(VELNOR_SCENE_DIR);
    int scenesWithEffects = 0;
    for (const auto& name : scenes.buildOrder()) {
        const json doc = json::parse(enginetest::shippedScene(name));
        std::set<std::string> effects;
        for (const json& o : list(doc, "objects")) collectEffects(o, effects);
        if (effects.empty()) continue;
        ++scenesWithEffects;
        std::set<std::string> pooled;
        for (const json& o : list(doc, "objects"))
            for (const json& c : list(o, "components"))
                if (c.value("type", "") == "ObjectPool")
                    for (const json& item : list(c, "items"))
                        if (item.value("capacity", 0) >= 1 && item.value("grow", false))
                            pooled.insert(item.value("template", ""));
        for (const std::string& effect : effects) EXPECT_TRUE(pooled.count(effect)) << name << ": " << effect;
    }
    EXPECT_GE(scenesWithEffects, 7) << "the doors', bubbles' and lines' levels";
}

}  // namespace
