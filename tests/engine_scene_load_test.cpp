// What a good scene file builds.
#include "support/engine_fixture.h"

#include <cmath>

namespace enginetest {
namespace {

// The gamemanager comes first but refers to objects further down, to one under an inactive panel
// and to a template, so references cannot be resolved while reading from top to bottom. Tests
// below depend on the counts here: three root objects and one template.
constexpr const char* kLevel = R"({
  "objects": [
    {"name": "gamemanager", "tag": "GameController",
     "components": [{"type": "Recorder", "label": "gm", "target": "Canvas/panel/countdown",
                     "peer": "playerbody", "targets": ["playerbody", "Canvas", "template:dart"]}]},
    {"name": "Canvas",
     "children": [{"name": "panel", "active": false,
                   "children": [{"name": "countdown", "components": [{"type": "Recorder", "label": "cd"}]}]}]},
    {"name": "playerbody", "tag": "Player", "layer": 8,
     "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [
       {"type": "Recorder", "label": "player", "count": -4, "speed": 0.5, "flag": true, "offset": [0, -1, 0.25],
        "target": "gamemanager"},
       {"type": "Rigidbody", "mass": 3, "isKinematic": true},
       {"type": "BoxCollider", "size": [0.5, 0.5, 0.5], "enabled": false}]}],
  "templates": [{"name": "dart", "components": [{"type": "Recorder", "label": "dart"}]}]})";

// Wake-up order must not matter: the first object can use the last one.
struct OrderProbe : Component {
    // Filled from the scene file by name. The probe called "last" leaves it unset, and awake()
    // then writes "?" in its place.
    ObjectRef other;
    std::string seen;
    // Builds on the other probe's text, so the result also shows the order. If "last" woke first,
    // it would turn its own text into "set before awake|?", and "first" would then end with "set
    // before awake|?|last".
    void awake() override {
        const ObjectRef last = world().find("last");
        seen = last ? last->getComponent<OrderProbe>()->seen + "|" + (other ? other->name() : "?") : "missing";
    }
    template <class V>
    void fields(V& v) {
        v("other", other);
        v("seen", seen);
    }
};

// Only makes the level available; each test loads it, so a test can register more components or
// scenes beforehand.
class SceneLoad : public EngineFixture {
protected:
    void SetUp() override { scenes.add("level", kLevel); }
};

TEST_F(SceneLoad, SetsObjectStateTransformsAndFields) {
    ASSERT_TRUE(engine().loadSceneNow("level")) << ::testing::PrintToString(errors());
    GameObject* player = world().find("playerbody").get();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->tag(), "Player");
    EXPECT_EQ(player->layer(), 8);
    EXPECT_EQ(player->transform().localPosition, (Vec3{1, 2, 3}));
    EXPECT_EQ(player->transform().localScale, (Vec3{2, 2, 2}));
    // A turn of 90 degrees about y takes the forward axis +z to +x. The result goes through
    // trigonometry, hence the tolerance; the plain fields below use values such as 0.5 and 0.25
    // that a float holds exactly, so they are compared exactly.
    const Vec3 forward = player->transform().rotation().rotate({0, 0, 1});
    EXPECT_NEAR(forward.x, 1, 1e-5);
    EXPECT_NEAR(forward.z, 0, 1e-5);

    const auto* r = player->getComponent<Recorder>();
    EXPECT_EQ(r->label, "player");
    EXPECT_EQ(r->count, -4);
    EXPECT_EQ(r->speed, 0.5f);
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->offset, (Vec3{0, -1, 0.25f}));
    EXPECT_EQ(player->getComponent<Rigidbody>()->mass, 3.f);
    EXPECT_TRUE(player->getComponent<Rigidbody>()->isKinematic);
    EXPECT_FALSE(player->getComponent<BoxCollider>()->enabled());
    EXPECT_EQ(engine().physics().bodyCount(), 0u) << "the disabled collider stays out of the physics world";

    GameObject* panel = world().findByPath("Canvas/panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(traceOf("countdown").empty()) << "under an inactive panel: asleep";
}

// The file gives names only, and the field's type decides what they become: "playerbody" is the
// object itself in targets but its Recorder in peer. The "template:" prefix selects a template,
// which must be usable for making instances.
TEST_F(SceneLoad, ReferencesResolveToTheNamedObjectsAndComponents) {
    ASSERT_TRUE(engine().loadSceneNow("level"));
    const auto* gm = world().find("gamemanager")->getComponent<Recorder>();
    GameObject* countdown = world().findByPath("Canvas/panel/countdown");
    GameObject* player = world().find("playerbody").get();
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(gm->target.get(), countdown) << "inactive objects can be referenced";
    EXPECT_EQ(gm->peer.get(), player->getComponent<Recorder>());
    ASSERT_EQ(gm->targets.size(), 3u);
    EXPECT_EQ(gm->targets[0].get(), player);
    EXPECT_EQ(gm->targets[1].get(), world().find("Canvas").get());
    GameObject* dart = gm->targets[2].get();
    ASSERT_NE(dart, nullptr);
    EXPECT_TRUE(dart->isTemplate());
    EXPECT_EQ(world().instantiate(*dart).getComponent<Recorder>()->label, "dart");
    EXPECT_EQ(player->getComponent<Recorder>()->target.get(), world().find("gamemanager").get());
}

// Loading has to create all objects and set their fields before the first awake. Here "first"
// wakes while "last" is still asleep, yet already reads its text and follows a reference to it.
TEST_F(SceneLoad, AwakeSeesEveryObjectOfTheSceneWithItsFieldsSet) {
    registry.add<OrderProbe>("Probe");
    scenes.add("order", R"({"objects": [
        {"name": "first", "components": [{"type": "Probe", "other": "last"}]},
        {"name": "last", "components": [{"type": "Probe", "seen": "set before awake"}]}]})");
    ASSERT_TRUE(engine().loadSceneNow("order"));
    EXPECT_EQ(world().find("first")->getComponent<OrderProbe>()->seen, "set before awake|last");
}

// After the second load two objects are called gamemanager: the survivor labelled "gm" and the new
// one. The hud's reference must pick the new one, or a scene's wiring would depend on what was
// kept from earlier scenes.
TEST_F(SceneLoad, ObjectsOfTheNewSceneAreFoundBeforeSurvivorsOfTheSameName) {
    ASSERT_TRUE(engine().loadSceneNow("level"));
    world().dontDestroyOnLoad(*world().find("gamemanager"));
    scenes.add("next", R"({"objects": [
        {"name": "gamemanager", "components": [{"type": "Recorder", "label": "new"}]},
        {"name": "hud", "components": [{"type": "Recorder", "target": "gamemanager"}]}]})");
    ASSERT_TRUE(engine().loadSceneNow("next"));
    const auto* hud = world().find("hud")->getComponent<Recorder>();
    ASSERT_TRUE(hud->target);
    EXPECT_EQ(hud->target->getComponent<Recorder>()->label, "new") << "a scene's references stay within the scene";
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

class SceneReload : public EngineFixture {};

// Loading a scene under the name that is already current must still rebuild it, not count as
// nothing to do.
TEST_F(SceneReload, RestartingTheCurrentSceneGivesFreshObjects) {
    scenes.add("level", kLevel);
    ASSERT_TRUE(engine().loadSceneNow("level"));
    GameObject* oldPlayer = world().find("playerbody").get();
    // Marks the old object, so that one kept or reused by the reload would show 99 instead of the
    // file's -4.
    oldPlayer->getComponent<Recorder>()->count = 99;
    // Tells whether the object still exists. The raw oldPlayer pointer cannot, and must not be
    // used once the reload has run.
    const ObjectRef oldRef(oldPlayer);
    frames(2);
    engine().loadScene(engine().sceneName());
    // loadScene() only asks for the load, which happens at the end of this frame.
    frames(1);
    EXPECT_FALSE(oldRef) << "the old object went";
    GameObject* player = world().find("playerbody").get();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getComponent<Recorder>()->count, -4);
    EXPECT_EQ(world().find("gamemanager")->getComponent<Recorder>()->peer.get(), player->getComponent<Recorder>())
        << "references point into the new scene";
    // Old and new must not pile up: leftovers would give six roots and two templates.
    EXPECT_EQ(world().roots().size(), 3u);
    EXPECT_EQ(world().templateRoots().size(), 1u);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

}  // namespace
}  // namespace enginetest
