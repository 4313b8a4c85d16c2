// Finding, destroying, and what survives a scene change.
#include "support/engine_fixture.h"

#include <algorithm>
#include <optional>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

class Lookup : public EngineFixture {
protected:
    void SetUp() override {
        // The twins share name and tag, so only the label of their Recorder tells them apart. A
        // child of the inactive object carries no active flag of its own, and the dart exists only
        // as a template.
        scenes.add("level", R"({"objects": [
            {"name": "hidden", "tag": "Hidden", "active": false,
             "children": [{"name": "underHidden", "tag": "UnderHidden"}]},
            {"name": "twin", "tag": "Twin", "components": [{"type": "Recorder", "label": "first"}]},
            {"name": "twin", "tag": "Twin", "components": [{"type": "Recorder", "label": "second"}]},
            {"name": "gamemanager", "tag": "GameController",
             "children": [{"name": "deep", "tag": "Deep"}]}],
          "templates": [{"name": "dart", "tag": "Dart"}]})");
        ASSERT_TRUE(engine().loadSceneNow("level"));
    }
};

struct FindCase {
    const char* name;
    const char* tag;
    bool found;
};

class FindByNameAndTag : public Lookup, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindByNameAndTag, SeesOnlyActiveSceneObjects) {
    const FindCase& c = GetParam();
    const ObjectRef byName = world().find(c.name);
    const ObjectRef byTag = world().findWithTag(c.tag);
    EXPECT_EQ(static_cast<bool>(byName), c.found) << c.name;
    EXPECT_EQ(static_cast<bool>(byTag), c.found) << c.tag;
    if (c.found) {
        // Both lookups must end at the same object, not merely at some object each.
        EXPECT_EQ(byName->name(), c.name);
        EXPECT_EQ(byTag.get(), byName.get());
    } else {
        // A miss is a reference that names what was looked for when it is used.
        try {
            // The miss surfaces here, on use. If the call returns, ADD_FAILURE marks the test as
            // failed; the expected path leaves through the catch.
            byName->name();
            ADD_FAILURE() << "a missing object resolved";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
}

// The last four rows miss for different reasons: inactive itself, inactive through its parent, a
// template only, and absent altogether. The name also becomes the test's suffix, so it has to stay
// unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, FindByNameAndTag,
                         ::testing::Values(FindCase{"gamemanager", "GameController", true},
                                           FindCase{"deep", "Deep", true}, FindCase{"hidden", "Hidden", false},
                                           FindCase{"underHidden", "UnderHidden", false},
                                           FindCase{"dart", "Dart", false}, FindCase{"nobody", "Nobody", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Lookup, FindSkipsDestroyedAndReturnsTheNextInSceneOrder) {
    GameObject* first = world().find("twin").get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getComponent<Recorder>()->label, "first");
    // No frame runs between this and the next find, so the first twin is skipped because it is
    // destroyed, not because its memory has been released.
    world().destroy(*first);
    GameObject* next = world().find("twin").get();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getComponent<Recorder>()->label, "second");
    world().destroy(*world().findWithTag("Twin"));
    EXPECT_FALSE(world().findWithTag("Twin"));
}

TEST_F(Lookup, DestroyedObjectResolvesToNothingAtOnce) {
    GameObject* twin = world().find("twin").get();
    const ObjectRef objRef(twin);
    const CompRef<Recorder> compRef(twin->getComponent<Recorder>());
    GameObject* deep = world().find("deep").get();
    const ObjectRef childRef(deep);
    // All three handles must resolve beforehand, or the null checks below would prove nothing.
    ASSERT_TRUE(objRef && compRef && childRef);

    world().destroy(*twin);
    // Destroys the parent of "deep", never "deep" itself, so childRef can only go null through the
    // subtree.
    world().destroy(*world().find("gamemanager"));
    // Still in memory until the end of the frame, but out of the game.
    EXPECT_EQ(objRef.get(), nullptr);
    EXPECT_EQ(compRef.get(), nullptr);
    EXPECT_EQ(childRef.get(), nullptr) << "a destroyed parent takes its children";
    // Testing a dead handle gives null quietly, but reaching through it throws. The cast only
    // discards the value that the expression would yield.
    EXPECT_THROW(static_cast<void>(compRef->label), SceneError);
    EXPECT_THROW(objRef->name(), SceneError);

    // Released slots are reused; old handles must not resolve to the newcomers.
    frames(1);
    // Three objects were released (twin, gamemanager and deep), so four newcomers outnumber the
    // freed object slots.
    for (int i = 0; i < 4; ++i) spawn("newcomer");
    EXPECT_EQ(objRef.get(), nullptr);
    EXPECT_EQ(compRef.get(), nullptr);
    EXPECT_EQ(childRef.get(), nullptr);
}

class Destroy : public EngineFixture {};

TEST_F(Destroy, DisablesAtOnceAndReleasesAtTheEndOfTheFrame) {
    spawn("victim");
    spawn("witness", [this](Recorder& self, std::string_view cb) {
        // The victim was spawned first and so has already run its update in frame 2 when the
        // witness destroys it. That is why its trace holds a second "update" but no second
        // "lateUpdate".
        if (cb == "update" && self.engine().time().frameCount == 2) world().destroy(*world().find("victim"));
        if (cb == "lateUpdate" && self.engine().time().frameCount == 2) {
            EXPECT_FALSE(world().find("victim"));
            EXPECT_EQ(traceOf("victim").back(), "onDisable") << "onDestroy waits for the end of the frame";
        }
    });
    frames(2);
    // Spawning gives awake and onEnable, frame 1 gives start through onGUI, and frame 2 gives
    // update, then the two teardown callbacks.
    EXPECT_EQ(traceOf("victim"), (Strings{"awake", "onEnable", "start", "update", "lateUpdate", "onGUI", "update",
                                          "onDisable", "onDestroy"}));
    EXPECT_EQ(trace().back(), "victim:onDestroy") << "after the witness's last pass";
}

TEST_F(Destroy, ParentTakesItsWholeSubtree) {
    Recorder& parent = spawn("parent");
    Recorder& child = spawn("child", {}, &parent.gameObject());
    spawn("grandchild", {}, &child.gameObject());
    spawn("bystander");
    // Taken before the destroy so that the later check is relative. Child and grandchild are not
    // roots, so losing the whole subtree lowers the count by just one.
    const std::size_t roots = world().roots().size();
    trace().clear();
    world().destroy(parent.gameObject());
    frames(1);
    for (const char* name : {"parent", "child", "grandchild"}) {
        EXPECT_EQ(traceOf(name), (Strings{"onDisable", "onDestroy"})) << name;
        EXPECT_FALSE(world().find(name)) << name;
    }
    EXPECT_TRUE(world().find("bystander"));
    EXPECT_EQ(world().roots().size(), roots - 1);
    // Four Recorders were in this list; only the bystander's is left.
    EXPECT_EQ(world().updateList().size(), 1u) << "released components leave the passes";
}

TEST_F(Destroy, ChildGoesAloneAndLeavesItsParentsChildren) {
    Recorder& parent = spawn("parent");
    Recorder& child = spawn("child", {}, &parent.gameObject());
    spawn("sibling", {}, &parent.gameObject());
    world().destroy(child.gameObject());
    frames(1);
    ASSERT_EQ(parent.gameObject().children().size(), 1u);
    EXPECT_EQ(parent.gameObject().findChild("sibling")->name(), "sibling");
    EXPECT_EQ(parent.gameObject().findChild("child"), nullptr);
    // The parent finished the frame normally: had the child's destruction reached it, its last
    // entry would be a teardown callback.
    EXPECT_EQ(traceOf("parent").back(), "onGUI");
}

TEST_F(Destroy, WithDelayWaitsOnScaledTime) {
    spawn("bomb");
    engine().destroy(*world().find("bomb"), 0.1f);  // six frames at 60 fps
    // Five frames are 5/60, about 0.083 s, which is still short of 0.1 s.
    frames(5);
    EXPECT_TRUE(world().find("bomb"));
    // Thirty more frames are half a second of unscaled time, far past the delay, yet they add
    // nothing to scaled time.
    engine().time().timeScale = 0;
    frames(30);
    EXPECT_TRUE(world().find("bomb")) << "paused time holds the destroy";
    engine().time().timeScale = 1;
    trace().clear();
    // The sixth frame with time running brings the scaled total to 0.1 s, so the destroy falls due
    // here.
    frames(1);
    EXPECT_FALSE(world().find("bomb"));
    // The missing lateUpdate and onGUI place the delayed destroy between update and the later
    // passes of the same frame.
    EXPECT_EQ(traceOf("bomb"), (Strings{"update", "onDisable", "onDestroy"}))
        << "destroyed after update, released at the end";
}

TEST_F(Destroy, CallbacksThatDestroyMoreAreFollowedToTheEnd) {
    spawn("second");
    spawn("first", [this](Recorder&, std::string_view cb) {
        // This runs while the end-of-frame release is already under way. That release has to pick
        // up targets added meanwhile, or "second" would stay in memory until another frame.
        if (cb == "onDestroy") world().destroy(*world().find("second"));
    });
    world().destroy(*world().find("first"));
    frames(1);
    EXPECT_EQ(traceOf("second").back(), "onDestroy") << "destroyed from onDestroy, released in the same frame";
    EXPECT_EQ(world().roots().size(), 0u);
}

TEST_F(Destroy, ComponentAloneLeavesItsObject) {
    Recorder& r = spawn("host");
    GameObject& host = r.gameObject();
    // Added after r, so getComponent would still return r if destroyed components counted.
    auto& extra = world().addComponent<Recorder>(host);
    extra.label = "extra";
    world().destroy(r);
    EXPECT_EQ(host.getComponent<Recorder>(), &extra) << "a destroyed component is not found";
    // The frame releases r, so the reference must not be used after this; host stays valid because
    // only its component was destroyed.
    frames(1);
    EXPECT_EQ(host.components().size(), 1u);
    EXPECT_TRUE(world().find("host"));
}

// --- scene changes --------------------------------------------------------------------

enum class LoadWay { Now, EndOfFrame };

// Runs each test once with an immediate load and once with a load requested for the end of the
// frame, since both ways must leave the same result.
class SceneChange : public EngineFixture, public ::testing::WithParamInterface<LoadWay> {
protected:
    void SetUp() override {
        scenes.add("first", R"({"objects": [
            {"name": "keeper", "components": [{"type": "Recorder"}, {"type": "BoxCollider"}],
             "children": [{"name": "keeperChild", "components": [{"type": "Recorder"}]}]},
            {"name": "local", "components": [{"type": "Recorder"}, {"type": "BoxCollider"}]}],
          "templates": [{"name": "firstOnly"}]})");
        scenes.add("second", R"({"objects": [{"name": "arrival", "components": [{"type": "Recorder"}]}],
                               "templates": [{"name": "secondOnly"}]})");
        ASSERT_TRUE(engine().loadSceneNow("first"));
        // Called on the child on purpose: the parent has to survive with it.
        world().dontDestroyOnLoad(*world().find("keeperChild"));  // keeps its whole root
        // Lets the first scene's components get their start() out of the way, so a later "start"
        // can only come from a newly loaded object.
        frames(2);
        trace().clear();
    }
    void load(const char* name) {
        if (GetParam() == LoadWay::Now) {
            // A failed ASSERT here returns from this helper only; the calling test carries on with
            // its own checks.
            ASSERT_TRUE(engine().loadSceneNow(name));
        } else {
            engine().loadScene(name);
            EXPECT_EQ(engine().sceneName(), "first") << "nothing happens before the end of the frame";
            EXPECT_TRUE(world().find("local"));
            // The old scene still runs all its passes in this frame before the switch, so its
            // trace holds more than teardown entries in this mode.
            frames(1);
        }
    }
};

TEST_P(SceneChange, PersistentObjectsSurviveAndTheRestGo) {
    load("second");
    EXPECT_EQ(engine().sceneName(), "second");
    EXPECT_TRUE(world().find("keeper"));
    EXPECT_TRUE(world().find("keeperChild"));
    EXPECT_TRUE(world().find("arrival"));
    EXPECT_FALSE(world().find("local"));
    EXPECT_EQ(world().findByPath("firstOnly", true), nullptr) << "the old scene's templates go too";
    EXPECT_NE(world().findByPath("secondOnly", true), nullptr);

    const Strings local = traceOf("local");
    // Guards the iterator arithmetic below: stepping two back from the end needs at least two
    // entries.
    ASSERT_GE(local.size(), 2u);
    // Compares just the tail, because a load at the end of the frame puts a full round of updates
    // ahead of these two.
    EXPECT_EQ(Strings(local.end() - 2, local.end()), (Strings{"onDisable", "onDestroy"}));
    for (const char* name : {"keeper", "keeperChild"}) {
        const Strings t = traceOf(name);
        // A survivor is never disabled on the way, but it is told once about the new scene.
        EXPECT_EQ(std::count(t.begin(), t.end(), "onDisable"), 0) << name;
        EXPECT_EQ(std::count(t.begin(), t.end(), "onSceneLoaded"), 1) << name;
    }
    // Old objects are gone before the new ones wake.
    const auto& all = trace();
    const auto destroyed = std::find(all.begin(), all.end(), "local:onDestroy");
    const auto woke = std::find(all.begin(), all.end(), "arrival:awake");
    // std::find gives end() on a miss, so a missing "local:onDestroy" fails this comparison as
    // well.
    EXPECT_LT(destroyed, woke);

    // A fresh physics world, holding only the survivor's collider.
    EXPECT_EQ(engine().physics().bodyCount(), 1u);
    // Counted on the fake backend too, so the body of "local" must be gone there and not only from
    // the engine's own count.
    EXPECT_EQ(fakePhysics().liveBodies(), 1u);
}

TEST_P(SceneChange, SurvivorKeepsRunningInTheNewScene) {
    load("second");
    // Drops what the load itself recorded, which differs between the two ways, so that the next
    // frame can be compared exactly.
    trace().clear();
    frames(1);
    EXPECT_EQ(traceOf("keeper"), (Strings{"update", "lateUpdate", "onGUI"}));
    // The new object woke during the load and gets its start() only now, while the survivor does
    // not start a second time.
    EXPECT_EQ(traceOf("arrival"), (Strings{"start", "update", "lateUpdate", "onGUI"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, SceneChange, ::testing::Values(LoadWay::Now, LoadWay::EndOfFrame),
                         [](const auto& p) { return p.param == LoadWay::Now ? "Now" : "EndOfFrame"; });

class SceneIndex : public EngineFixture {};

TEST_F(SceneIndex, LoadsByBuildIndexAndLogsAMissingOne) {
    // Build indices follow the order in which scenes are added: "zero" gets 0 and "one" gets 1.
    scenes.add("zero", R"({"objects": [{"name": "a"}]})");
    scenes.add("one", R"({"objects": [{"name": "b"}]})");
    ASSERT_TRUE(engine().loadSceneNow("zero"));
    EXPECT_EQ(engine().sceneBuildIndex(), 0);
    engine().loadScene(1);
    frames(1);
    EXPECT_EQ(engine().sceneName(), "one");
    EXPECT_EQ(engine().sceneBuildIndex(), 1);
    // With two scenes the highest index is 1, so 2 names none. The request must leave the current
    // scene in place and log a single error that mentions the index.
    engine().loadScene(2);
    frames(1);
    EXPECT_EQ(engine().sceneName(), "one");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find('2'), std::string::npos);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Teardown callbacks see the object where it was, e.g. to leave an effect
// at a destroyed brick's place.
struct TeardownCase {
    const char* name;
    bool destroyParent;
    const char* callback;
};

class TeardownSeesItsPlace : public EngineFixture, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(TeardownSeesItsPlace, WorldPositionAndPathAreThoseOfTheLiveObject) {
    GameObject& level = world().createObject("level");
    level.transform().localPosition = {10, 0, 0};
    // Optional, so that a callback that never ran is told apart from one that saw the origin.
    std::optional<Vec3> seen;
    std::string path;
    Recorder& brick = spawn(
        "brick",
        [&](Recorder& self, std::string_view cb) {
            // The hook hears every callback of the brick; keeping only the chosen one stops an
            // earlier callback such as awake from filling in the result.
            if (cb != GetParam().callback) return;
            seen = self.transform().position();
            path = self.gameObject().path();
        },
        &level);
    brick.transform().localPosition = {1, 2, 0};
    // Destroying the level tears the brick down as part of the subtree, and its parent must still
    // be reachable from the callback.
    world().destroy(GetParam().destroyParent ? level : brick.gameObject());
    frames(1);
    ASSERT_TRUE(seen.has_value());
    // The level's {10, 0, 0} plus the brick's local {1, 2, 0}. A brick detached before its
    // callback would report {1, 2, 0} and a path without "level/".
    EXPECT_EQ(*seen, (Vec3{11, 2, 0}));
    EXPECT_EQ(path, "level/brick");
}

// Crosses both targets with both callbacks, since onDisable runs inside destroy() while onDestroy
// runs later, at the end of the frame.
INSTANTIATE_TEST_SUITE_P(Cases, TeardownSeesItsPlace,
                         ::testing::Values(TeardownCase{"SelfOnDisable", false, "onDisable"},
                                           TeardownCase{"SelfOnDestroy", false, "onDestroy"},
                                           TeardownCase{"ParentOnDisable", true, "onDisable"},
                                           TeardownCase{"ParentOnDestroy", true, "onDestroy"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace enginetest
