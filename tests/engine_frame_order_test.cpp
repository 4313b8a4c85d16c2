// The frame order of component.h, seen through the callbacks of Recorders.
#include "support/engine_fixture.h"

#include <algorithm>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// Steps the engine frame by frame and compares the exact order in which components are called.
// Within a frame that order is start, physics contacts, update, delayed calls, routines,
// lateUpdate and onGUI, with each pass finishing for all objects before the next begins. The
// frame's end releases destroyed objects, and it commits the store before it loads a requested
// scene. Recorders and this routine write to the same shared trace, so one list shows how all of
// these interleave. Other tests cover when objects join the passes and which component types are
// walked at all.
Routine traceAfterWait(std::string name, Wait wait) {
    // The name is taken by value so that it lives in the coroutine's own frame across this
    // suspension; a reference could outlive the caller's string.
    co_await wait;
    trace().push_back(name + ":routine");
}

class FrameOrder : public EngineFixture {};

TEST_F(FrameOrder, OneFrameRunsStartPhysicsUpdateDelayedRoutineLateGuiThenTeardown) {
    // Created held back: nothing wakes until activate() below, which leaves time to add components
    // and set the hook first.
    GameObject& a = world().createObject("a", nullptr, true);
    auto& ra = world().addComponent<Recorder>(a);
    auto& ca = world().addComponent<BoxCollider>(a);
    ra.hook = [](Recorder& self, std::string_view cb) {
        const auto frame = self.engine().time().frameCount;
        if (cb == "start") {
            // Both waits are zero and both are set up in start(), so they fall due in this same
            // frame, after update, the delayed call ahead of the routine.
            self.invoke("ping", 0);
            self.startRoutine(traceAfterWait("a", waitForSeconds(0)));
        }
        // The frame check keeps the first frame free of teardown, so that its full order can be
        // compared.
        if (cb == "update" && frame == 2) self.engine().destroy(self.gameObject());
    };
    GameObject& b = world().createObject("b", nullptr, true);
    b.setTag("Enemy");
    world().addComponent<Recorder>(b);
    auto& cb = world().addComponent<BoxCollider>(b);
    cb.isTrigger = true;
    world().activate(a);
    world().activate(b);
    EXPECT_EQ(trace(), (Strings{"a:awake", "a:onEnable", "b:awake", "b:onEnable"}));

    trace().clear();
    // Queued before the frame but delivered only after both start() calls. Each side is told about
    // the other, so a's entry carries b's name and tag.
    queueContact(ca, cb, ContactEvent::Phase::Begin, true);
    frames(1, 0.02);                                                                        // exactly one fixed step
    EXPECT_EQ(trace(), (Strings{"a:start", "b:start",                                       //
                                "a:onTriggerEnter b#Enemy", "b:onTriggerEnter a#Untagged",  //
                                "a:update", "b:update", "a:ping", "a:routine",              //
                                "a:lateUpdate", "b:lateUpdate", "a:onGUI", "b:onGUI"}));

    // a goes in its own update: disabled at once, released after the frame's last pass.
    trace().clear();
    frames(1, 0.02);
    // The onDisable of a falls between the two updates because destroy() disables on the spot; a
    // then misses lateUpdate and onGUI, and its onDestroy comes after b's last pass.
    EXPECT_EQ(trace(), (Strings{"a:update", "a:onDisable", "b:update", "b:lateUpdate", "b:onGUI", "a:onDestroy"}));
    EXPECT_FALSE(world().find("a"));
}

TEST_F(FrameOrder, EndOfFrameCommitsTheStoreThenLoadsTheRequestedScene) {
    scenes.add("next", R"({"objects": [{"name": "arrival", "components": [{"type": "Recorder"}]}]})");
    std::vector<std::size_t> commitsSeen;
    spawn("writer", [&](Recorder& self, std::string_view cb) {
        if (cb == "update") {
            self.engine().store().setInt("best", 10);
            // Only a request: the writer still goes through lateUpdate and onGUI in the old scene.
            self.engine().loadScene("next");
        }
        // Samples the number of commits at two moments: onGUI, the frame's last pass, sees 0, and
        // onDestroy, during the scene change, sees 1.
        if (cb == "onGUI" || cb == "onDestroy") commitsSeen.push_back(commits.size());
    });
    frames(1);
    // The commit follows the frame's passes and precedes the scene change, so
    // the old scene's writes last before its objects go.
    EXPECT_EQ(commitsSeen, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].keys, (Strings{"best"}));
    EXPECT_FALSE(commits[0].durable) << "a frame's commit is the cheap one";
    EXPECT_EQ(traceOf("writer").back(), "onDestroy");
    EXPECT_EQ(trace().back(), "arrival:onSceneLoaded");
    // The writer went with the old scene, so nothing writes to the store in this frame.
    frames(1);
    EXPECT_EQ(commits.size(), 1u) << "a frame without writes commits nothing";
    // Quitting adds a commit even though nothing was written since the last one.
    engine().applicationQuit();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_TRUE(commits[1].durable) << "quitting flushes";
}

// Where a new object comes from must not matter: it wakes at once and takes
// part in the passes only from the next frame, after its start().
class CreatedDuringFrame : public EngineFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(CreatedDuringFrame, WakesAtOnceAndStartsNextFrame) {
    const std::string when = GetParam();
    spawn("parent", [this, when](Recorder& self, std::string_view cb) {
        // Without the frame check a repeated callback such as update would spawn another child in
        // frame 2 and spoil the second comparison.
        if (cb == when && self.engine().time().frameCount == 1) spawn("child");
        // A "ping" comes only when asked for, so this case has to schedule it from start().
        if (cb == "start" && when == "ping") self.invoke("ping", 0);
    });
    frames(1);
    const Strings& all = trace();
    const auto at = std::find(all.begin(), all.end(), "parent:" + when);
    ASSERT_NE(at, all.end());
    ASSERT_LT(at + 2, all.end());
    // The parent's entry is logged before its hook runs, so a child that wakes inside the spawn
    // call lands directly behind it.
    EXPECT_EQ(*(at + 1), "child:awake");
    EXPECT_EQ(*(at + 2), "child:onEnable");
    // Holds even when the child is made in "start", with every other pass of the frame still to
    // come.
    EXPECT_EQ(traceOf("child"), (Strings{"awake", "onEnable"}));

    frames(1);
    EXPECT_EQ(traceOf("child"), (Strings{"awake", "onEnable", "start", "update", "lateUpdate", "onGUI"}));
}

INSTANTIATE_TEST_SUITE_P(Callbacks, CreatedDuringFrame,
                         ::testing::Values("start", "update", "ping", "lateUpdate", "onGUI"),
                         [](const auto& p) { return std::string(p.param); });

TEST_F(FrameOrder, AwakeOnceWhenFirstActiveEnableAndDisableOnEveryChange) {
    GameObject& parent = world().createObject("parent");
    parent.setActive(false);
    Recorder& r = spawn("kid", {}, &parent);
    EXPECT_TRUE(trace().empty()) << "nothing wakes under an inactive parent";
    frames(2);
    EXPECT_TRUE(trace().empty());

    parent.setActive(true);
    frames(1);
    parent.setActive(false);
    // A frame while inactive adds no entry, which is why onDisable and onEnable stand side by side
    // in the expected list.
    frames(1);
    parent.setActive(true);
    frames(1);
    r.setEnabled(false);
    frames(1);
    r.setEnabled(true);
    // The "start" appears once although the object is enabled three times. Disabling the component
    // alone gives the same onDisable as deactivating its parent, and no frame follows the last
    // onEnable.
    EXPECT_EQ(traceOf("kid"), (Strings{"awake", "onEnable", "start", "update", "lateUpdate", "onGUI",  //
                                       "onDisable",                                                    //
                                       "onEnable", "update", "lateUpdate", "onGUI",                    //
                                       "onDisable", "onEnable"}));
}

TEST_F(FrameOrder, DisabledComponentStillWakesButDoesNotEnableOrStart) {
    GameObject& o = world().createObject("o", nullptr, true);
    auto& r = world().addComponent<Recorder>(o);
    // Has to come before activate(): afterwards the component would already have received
    // onEnable.
    r.setEnabled(false);
    world().activate(o);
    frames(2);
    EXPECT_EQ(traceOf("o"), (Strings{"awake"}));
    // Enabling later continues where waking stopped, without a second awake; start() follows in
    // the next frame.
    r.setEnabled(true);
    frames(1);
    EXPECT_EQ(traceOf("o"), (Strings{"awake", "onEnable", "start", "update", "lateUpdate", "onGUI"}));
}

TEST_F(FrameOrder, SceneLoadWakesDepthFirstThenTellsEveryComponentTheSceneIsLoaded) {
    scenes.add("level", R"({"objects": [
        {"name": "root", "components": [{"type": "Recorder"}],
         "children": [{"name": "kid", "components": [{"type": "Recorder"}]}]},
        {"name": "off", "active": false, "components": [{"type": "Recorder"}]},
        {"name": "other", "components": [{"type": "Recorder"}]}]})");
    ASSERT_TRUE(engine().loadSceneNow("level"));
    // The kid wakes before its parent's next sibling, and onSceneLoaded begins only once the last
    // object is awake. The inactive "off" gets neither.
    EXPECT_EQ(trace(), (Strings{"root:awake", "root:onEnable", "kid:awake", "kid:onEnable", "other:awake",
                                "other:onEnable", "root:onSceneLoaded", "kid:onSceneLoaded", "other:onSceneLoaded"}));
    trace().clear();
    frames(1);
    EXPECT_EQ(trace(), (Strings{"root:start", "kid:start", "other:start", "root:update", "kid:update", "other:update",
                                "root:lateUpdate", "kid:lateUpdate", "other:lateUpdate", "root:onGUI", "kid:onGUI",
                                "other:onGUI"}));
    EXPECT_EQ(engine().sceneName(), "level");
}

TEST_F(FrameOrder, ApplicationQuitReachesOnlyLiveComponents) {
    spawn("on");
    Recorder& off = spawn("off");
    // The three spawned Recorders differ in one respect each: one is live, one is disabled itself,
    // and one sits under an inactive parent.
    off.setEnabled(false);
    GameObject& hidden = world().createObject("hidden");
    spawn("under", {}, &hidden);
    hidden.setActive(false);
    trace().clear();
    engine().applicationQuit();
    EXPECT_EQ(trace(), (Strings{"on:onApplicationQuit"}));
}

// --- which components the passes walk ----------------------------------------------

struct LifecycleOnly : Component {
    // The empty body is enough, because what counts is that the type overrides a callback. Here it
    // is awake, which has no pass of its own.
    void awake() override {}
};
struct LateOnly : Component {
    void lateUpdate() override {}
};
struct GuiOnly : Component {
    void onGUI() override {}
};
struct InheritsUpdate : Recorder {};  // overrides come from its base

struct PassCase {
    const char* type;
    bool update, late, gui;
};

class PassLists : public EngineFixture, public ::testing::WithParamInterface<PassCase> {
protected:
    // Registers the test's own types before a test body runs, since each case looks its type up by
    // name.
    PassLists() {
        registry.add<LifecycleOnly>("LifecycleOnly");
        registry.add<LateOnly>("LateOnly");
        registry.add<GuiOnly>("GuiOnly");
        registry.add<InheritsUpdate>("InheritsUpdate");
    }
};

TEST_P(PassLists, OnlyTypesOverridingACallbackAreWalkedForIt) {
    const PassCase& c = GetParam();
    const ComponentType* type = registry.find(c.type);
    ASSERT_NE(type, nullptr);
    GameObject& o = world().createObject("o");
    // The lists hold ids, so the component is identified by its id rather than its address.
    const ComponentId id = world().addComponent(o, *type).id();
    auto listed = [id](const std::vector<ComponentId>& list) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    EXPECT_EQ(listed(world().updateList()), c.update);
    EXPECT_EQ(listed(world().lateUpdateList()), c.late);
    EXPECT_EQ(listed(world().guiList()), c.gui);
}

// InheritsUpdate declares no callback itself, yet must be listed exactly like Recorder, so
// inherited overrides count. Image belongs in none of the three lists.
INSTANTIATE_TEST_SUITE_P(
    Types, PassLists,
    ::testing::Values(PassCase{"Recorder", true, true, true}, PassCase{"InheritsUpdate", true, true, true},
                      PassCase{"LifecycleOnly", false, false, false}, PassCase{"LateOnly", false, true, false},
                      PassCase{"GuiOnly", false, false, true}, PassCase{"ParticleSystem", true, false, false},
                      PassCase{"Image", false, false, false}),
    [](const auto& p) { return std::string(p.param.type); });

}  // namespace
}  // namespace enginetest
