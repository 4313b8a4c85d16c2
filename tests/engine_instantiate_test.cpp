// Copies of templates and of live objects.
#include "support/engine_fixture.h"

#include <cmath>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// Shows what its fields hold when it wakes.
struct AwakeProbe : Component {
    // Part of the entry awake() writes, so a copy that woke before its fields were set would be
    // traced without the word "probe".
    std::string label;
    void awake() override { trace().push_back(gameObject().name() + ":awake " + label); }
    void onEnable() override { trace().push_back(gameObject().name() + ":onEnable"); }
    template <class V>
    void fields(V& v) {
        // The same key as in the scene below: "probe" goes from the file into the template and
        // from there into each copy.
        v("label", label);
    }
};

// Every test starts with a live "player", a sleeping template "dart" and an empty trace. The
// dart's references lead to itself, to its child and to the player, so both kinds can be checked:
// those that must follow a copy and the one that must not.
class Instantiate : public EngineFixture {
protected:
    void SetUp() override {
        // Has to come before the load, because the scene names this type.
        registry.add<AwakeProbe>("AwakeProbe");
        scenes.add("level", R"({
          "objects": [{"name": "player", "components": [{"type": "Recorder"}]}],
          "templates": [
            {"name": "dart", "tag": "Dart", "layer": 9, "position": [1, 2, 3], "rotation": [0, 90, 0],
             "components": [
               {"type": "Recorder", "label": "root", "count": 3, "speed": 2.5, "flag": true, "offset": [4, 5, 6],
                "target": "template:dart/tip", "peer": "template:dart/tip",
                "targets": ["template:dart", "player", "template:dart/tip"]},
               {"type": "AwakeProbe", "label": "probe"}],
             "children": [
               {"name": "tip", "position": [0, 0, 1], "active": true,
                "components": [
                  {"type": "Recorder", "label": "tip", "target": "template:dart", "peer": "template:dart"},
                  {"type": "BoxCollider", "size": [1, 2, 3], "isTrigger": true}]},
               {"name": "off", "active": false, "components": [{"type": "Recorder", "enabled": false}]}]}]})");
        ASSERT_TRUE(engine().loadSceneNow("level"));
        // With true the lookup reaches the template, which find("dart") does not see.
        dart = world().findByPath("dart", true);
        ASSERT_NE(dart, nullptr);
        // Drops what loading the level wrote, so a test can compare the whole trace with what its
        // own copy did.
        trace().clear();
    }
    // The template itself, not a copy; it belongs to the world and goes with the loaded scene.
    GameObject* dart = nullptr;
};

TEST_F(Instantiate, TemplateNeverWakesAndIsNotFound) {
    frames(3);
    EXPECT_TRUE(traceOf("dart").empty());
    EXPECT_TRUE(traceOf("tip").empty());
    EXPECT_FALSE(world().find("dart"));
    EXPECT_FALSE(world().findWithTag("Dart"));
    // The only collider in the scene is the one on the template's tip, so a single body here would
    // have to be the template's.
    EXPECT_EQ(engine().physics().bodyCount(), 0u) << "a template's collider is not in the physics world";
}

TEST_F(Instantiate, CopiesEveryFieldAndObjectState) {
    GameObject& copy = world().instantiate(*dart);
    const auto* r = copy.getComponent<Recorder>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->label, "root");
    EXPECT_EQ(r->count, 3);
    EXPECT_EQ(r->speed, 2.5f);
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->offset, (Vec3{4, 5, 6}));
    EXPECT_EQ(copy.tag(), "Dart");
    EXPECT_EQ(copy.layer(), 9);
    EXPECT_FALSE(copy.isTemplate());
    GameObject* tip = copy.findChild("tip");
    ASSERT_NE(tip, nullptr);
    const auto* box = tip->getComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, (Vec3{1, 2, 3}));
    EXPECT_TRUE(box->isTrigger);
    GameObject* off = copy.findChild("off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->activeSelf());
    // The Recorder was switched off by its own flag, apart from its object being inactive; both
    // flags have to survive the copy.
    EXPECT_FALSE(off->getComponent<Recorder>()->enabled());
    EXPECT_EQ(copy.transform().position(), (Vec3{1, 2, 3}));
}

// Two copies are made so that a reference into the template or into the other copy is caught as
// well as a missing one.
TEST_F(Instantiate, ReferencesInsideTheHierarchyPointToTheCopy) {
    GameObject& first = world().instantiate(*dart);
    GameObject& second = world().instantiate(*dart);
    for (GameObject* copy : {&first, &second}) {
        GameObject* tip = copy->findChild("tip");
        const auto* root = copy->getComponent<Recorder>();
        const auto* tipRec = tip->getComponent<Recorder>();
        EXPECT_EQ(root->target.get(), tip);
        EXPECT_EQ(root->peer.get(), tipRec);
        EXPECT_EQ(tipRec->target.get(), copy);
        EXPECT_EQ(tipRec->peer.get(), root);
        ASSERT_EQ(root->targets.size(), 3u);
        EXPECT_EQ(root->targets[0].get(), copy);
        EXPECT_EQ(root->targets[1].get(), world().find("player").get()) << "outside the copy: unchanged";
        EXPECT_EQ(root->targets[2].get(), tip);
    }
    // The template still points at itself.
    const auto* templ = dart->getComponent<Recorder>();
    EXPECT_EQ(templ->target.id(), dart->findChild("tip")->id());
}

// The references of the first copy lead into that copy, so they must be turned again, from its
// objects to those of the second.
TEST_F(Instantiate, CopyOfACopyPointsIntoTheNewestCopy) {
    GameObject& first = world().instantiate(*dart);
    first.getComponent<Recorder>()->count = 42;
    GameObject& again = world().instantiate(first);
    const auto* r = again.getComponent<Recorder>();
    EXPECT_EQ(r->count, 42) << "a live object copies its current values";
    EXPECT_EQ(r->target.get(), again.findChild("tip"));
    EXPECT_EQ(r->peer.get(), again.findChild("tip")->getComponent<Recorder>());
    EXPECT_EQ(dart->getComponent<Recorder>()->count, 3);
}

TEST_F(Instantiate, CopyWakesAtOnceWithItsFieldsAlreadySet) {
    GameObject& copy = world().instantiate(*dart);
    // No frame has run yet: all of this happens inside instantiate(). Parents come before
    // children, and each component gets awake and onEnable before the next one on the same object
    // wakes.
    EXPECT_EQ(trace(), (Strings{"dart:awake", "dart:onEnable", "dart:awake probe", "dart:onEnable", "tip:awake",
                                "tip:onEnable"}))
        << "inactive and disabled parts stay asleep";
    EXPECT_EQ(engine().physics().bodyCount(), 1u) << "the copy's collider joins the physics world";
    trace().clear();
    frames(1);
    // start waits for the next frame. The AwakeProbe adds nothing here, as it overrides only awake
    // and onEnable.
    EXPECT_EQ(traceOf("dart"), (Strings{"start", "update", "lateUpdate", "onGUI"}));
    EXPECT_TRUE(world().find("dart"));
    EXPECT_EQ(world().find("dart").get(), &copy);
}

TEST_F(Instantiate, CopyMadeDuringUpdateIsNotUpdatedInThatFrame) {
    GameObject* player = world().find("player").get();
    player->getComponent<Recorder>()->hook = [this](Recorder& self, std::string_view cb) {
        // The frame check keeps it to one copy; without it every update of the player would make
        // another.
        if (cb == "update" && self.engine().time().frameCount == 2) world().instantiate(*dart);
    };
    frames(2);
    const Strings woke{"awake", "onEnable", "awake probe", "onEnable"};  // the Recorder, then the AwakeProbe
    EXPECT_EQ(traceOf("dart"), woke);
    frames(1);
    Strings ran = woke;
    ran.insert(ran.end(), {"start", "update", "lateUpdate", "onGUI"});
    EXPECT_EQ(traceOf("dart"), ran);
}

TEST_F(Instantiate, PlacedAtAPoseOrUnderAParent) {
    const Quat quarterTurnY = Quat::fromEulerDegrees({0, 90, 0});
    // The given pose replaces the template's own position of (1, 2, 3).
    GameObject& placed = world().instantiate(*dart, Vec3{10, 0, 0}, quarterTurnY);
    EXPECT_EQ(placed.transform().position(), (Vec3{10, 0, 0}));
    // The tip sits one unit along the root's forward axis, which now points along +x.
    const Vec3 tip = placed.findChild("tip")->transform().position();
    // Compared with a tolerance because turning a vector by a quaternion rounds.
    EXPECT_NEAR(tip.x, 11, 1e-5);
    EXPECT_NEAR(tip.y, 0, 1e-5);
    EXPECT_NEAR(tip.z, 0, 1e-5);

    GameObject* player = world().find("player").get();
    player->transform().localPosition = {0, 5, 0};
    // Without a pose the template's position is kept as the local one: (1, 2, 3) under a parent at
    // (0, 5, 0) gives (1, 7, 3) in the world.
    GameObject& child = world().instantiate(*dart, player);
    EXPECT_EQ(child.parent(), player);
    EXPECT_EQ(child.transform().localPosition, (Vec3{1, 2, 3}));
    EXPECT_EQ(child.transform().position(), (Vec3{1, 7, 3}));
    // A child must not be listed among the roots too.
    EXPECT_EQ(std::count(world().roots().begin(), world().roots().end(), child.id()), 0);
}

TEST_F(Instantiate, UnderItselfCopiesOnlyWhatWasThere) {
    GameObject& copy = world().instantiate(*dart);
    // Two children, "tip" and "off". The inner copy must end up with these two, and the outer one
    // with three, the inner copy being the third. Were children read while the copy is already
    // attached, it could find itself among them.
    const std::size_t before = copy.children().size();
    GameObject& inner = world().instantiate(copy, &copy);
    EXPECT_EQ(inner.parent(), &copy);
    EXPECT_EQ(inner.children().size(), before) << "the copy does not contain itself";
    EXPECT_EQ(copy.children().size(), before + 1);
    EXPECT_EQ(inner.getComponent<Recorder>()->target.get(), inner.findChild("tip"));
}

}  // namespace
}  // namespace enginetest
