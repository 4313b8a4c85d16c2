// Errors in scenes and in component code stay contained: one log line, and
// the game goes on.
#include "support/engine_fixture.h"

#include <algorithm>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// Game code that takes a scene object for granted, like most of it does.
struct Seeker : Component {
    // Picks the one lookup that update() tries: "find", "tag" or "component". The default matters,
    // because ErrorLinesCarryTheFrameNumber adds a Seeker without setting it.
    std::string mode = "find";
    // No test assigns this reference, so the arrow in update() goes through an empty CompRef and
    // must raise the "missing component" error instead of reaching ping().
    CompRef<Recorder> unset;
    // Each branch uses the lookup's result without testing it first. The tests that run a Seeker
    // create no object named gamemanager and none tagged GameController, so every update fails at
    // the arrow, before setName() or ping() can run.
    void update() override {
        if (mode == "find") world().find("gamemanager")->setName("found");
        if (mode == "tag") world().findWithTag("GameController")->setName("found");
        if (mode == "component") unset->ping();
    }
};

// Shares the Seeker registration and the line counter between the parameterised suites below and
// the plain tests that use this fixture directly. Scene file tests that need a good scene already
// running have their own fixture, SceneFileError.
class CallbackErrors : public EngineFixture {
protected:
    CallbackErrors() { registry.add<Seeker>("Seeker"); }

    // Counts the lines that hold all the parts at once, in any order. A line counts once however
    // often a part occurs in it, so comparing with 1 or 3 also catches duplicate reports. An empty
    // list would match every line.
    int errorsContaining(std::initializer_list<const char*> parts) const {
        int n = 0;
        for (const auto& e : errors())
            if (std::all_of(parts.begin(), parts.end(), [&](const char* p) { return e.find(p) != std::string::npos; }))
                ++n;
        return n;
    }
};

struct MissingCase {
    const char* mode;
    const char* named;  // what the error line says was missing
};

class MissingTarget : public CallbackErrors, public ::testing::WithParamInterface<MissingCase> {};

// The failing object is spawned between two recorders, so both neighbours show whether the frame
// went on. Putting the seeker under "level" makes the error name a full path, "level/seeker", and
// not just the object's own name.
TEST_P(MissingTarget, OneLinePerCallNamingComponentCallbackAndObjectAndTheRestRuns) {
    spawn("before");
    GameObject& level = world().createObject("level");
    GameObject& seeker = world().createObject("seeker", &level);
    world().addComponent<Seeker>(seeker).mode = GetParam().mode;
    spawn("after");
    frames(3);
    // Three frames give three failed updates, so three lines: a component that fails is called
    // again in the next frame and its error is not reported just once. This has to be an ASSERT,
    // since the message of the next check reads errors()[0].
    ASSERT_EQ(errors().size(), 3u) << "one line per failed call";
    EXPECT_EQ(errorsContaining({"Seeker", "update", "\"level/seeker\"", GetParam().named}), 3) << errors()[0];
    // The first three callbacks come once, then update, lateUpdate and onGUI repeat for each of
    // the three frames: 3 + 3 * 3 = 12 entries. A frame cut short by the error would leave a gap.
    const Strings everyFrame{"awake",  "onEnable",   "start", "update", "lateUpdate", "onGUI",
                             "update", "lateUpdate", "onGUI", "update", "lateUpdate", "onGUI"};
    EXPECT_EQ(traceOf("before"), everyFrame);
    EXPECT_EQ(traceOf("after"), everyFrame) << "the component after the failing one still runs";
}

INSTANTIATE_TEST_SUITE_P(Refs, MissingTarget,
                         ::testing::Values(MissingCase{"find", "gamemanager"}, MissingCase{"tag", "GameController"},
                                           MissingCase{"component", "missing component"}),
                         [](const auto& p) { return std::string(p.param.mode); });

// A throw from any callback is logged under that callback's name.
class ThrowingCallback : public CallbackErrors, public ::testing::WithParamInterface<const char*> {};

// Runs one object through its whole life, from waking to destruction, so that each callback in the
// parameter list is reached. Only the chosen one throws, and exactly one line must come out of the
// two frames.
TEST_P(ThrowingCallback, IsLoggedAndTheFrameGoesOn) {
    const std::string failing = GetParam();
    GameObject& holder = world().createObject("holder");
    Recorder& bad = spawn(
        "bad",
        [failing](Recorder& self, std::string_view cb) {
            // The other callbacks come by themselves, but ping has to be asked for. It is queued
            // with no delay before the throw below, so the "start" case queues it as well; that
            // adds no error, because ping throws only when it is the chosen callback.
            if (cb == "start") self.invoke("ping", 0);
            if (cb == failing) throwSceneError("no gamemanager");
        },
        &holder);
    spawn("good");
    frames(1);
    // Needed for the onDisable and onDestroy cases. It also keeps the count at one for the
    // per-frame callbacks: were bad still updated in the second frame, the "update" case would log
    // two lines.
    world().destroy(bad.gameObject());
    frames(1);
    ASSERT_EQ(errors().size(), 1u);
    // For the "update" case the line must contain: Recorder.update on "holder/bad": no
    // gamemanager. The thrown text comes through unchanged after the place.
    EXPECT_NE(errors()[0].find("Recorder." + failing + " on \"holder/bad\": no gamemanager"), std::string::npos)
        << errors()[0];
    // The good object gets its three wake-up callbacks and two full frames, nine entries,
    // whichever callback of its neighbour failed.
    EXPECT_EQ(traceOf("good"), (Strings{"awake", "onEnable", "start", "update", "lateUpdate", "onGUI", "update",
                                        "lateUpdate", "onGUI"}));
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ThrowingCallback,
                         ::testing::Values("awake", "onEnable", "start", "update", "ping", "lateUpdate", "onGUI",
                                           "onDisable", "onDestroy"),
                         [](const auto& p) { return std::string(p.param); });

// Reads log.entries and not errors(), which gives only the text. The first frame counts as 1, and
// the size check also shows that nothing else was logged during the two frames.
TEST_F(CallbackErrors, ErrorLinesCarryTheFrameNumber) {
    GameObject& o = world().createObject("seeker");
    world().addComponent<Seeker>(o);
    frames(2);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].frame, 1u);
    EXPECT_EQ(log.entries[1].frame, 2u);
}

// --- scene files ---------------------------------------------------------------------------

constexpr const char* kGoodScene = R"({"objects": [
    {"name": "keeper", "components": [{"type": "Recorder"}]}], "templates": [{"name": "goodTemplate"}]})";

// A layer mask, the one field kind the Recorder lacks.
struct Masked : Component {
    // Set from a list of layer numbers, as in "mask": [0, 4294967304], so each number in the list
    // needs its own range check.
    LayerMask mask;
    template <class V>
    void fields(V& v) {
        v("mask", mask);
    }
};

// One broken file and the proof that its report is useful: the mentions name the file, the
// object's path, the component and the field, as far as the fault has them.
struct BadScene {
    const char* name;
    const char* json;
    Strings mentions;  // all in one error line
};

// Every case runs with a healthy scene already loaded, because a refused load must leave that
// scene untouched as well as report the fault. Each BadScene goes through both ways of loading.
class SceneFileError : public EngineFixture, public ::testing::WithParamInterface<BadScene> {
protected:
    SceneFileError() { registry.add<Masked>("Masked"); }
    void SetUp() override {
        scenes.add("good", kGoodScene);
        scenes.add("bad", GetParam().json);
        ASSERT_TRUE(engine().loadSceneNow("good"));
        // Lets keeper get through its wake-up callbacks first. With the trace cleared after that,
        // a later frame shows just update, lateUpdate and onGUI, and any awake in it would mean
        // that something was built anew.
        frames(2);
        trace().clear();
    }
    // Looks for two things that may stand on different lines: one line with all the mentions
    // together, and one saying that "bad" was not loaded. Further lines are allowed, so a case
    // need not list everything its fault causes.
    void expectReported() const {
        const auto errs = errors();
        const bool one = std::any_of(errs.begin(), errs.end(), [&](const std::string& e) {
            return std::all_of(GetParam().mentions.begin(), GetParam().mentions.end(),
                               [&](const std::string& m) { return e.find(m) != std::string::npos; });
        });
        EXPECT_TRUE(one) << ::testing::PrintToString(errs);
        EXPECT_TRUE(std::any_of(errs.begin(), errs.end(), [](const std::string& e) {
            return e.find("\"bad\" was not loaded") != std::string::npos;
        }));
    }
    // Runs a frame itself and compares the entire trace, so the caller must hand it an empty one.
    void expectGoodSceneRuns() {
        EXPECT_EQ(engine().sceneName(), "good");
        ASSERT_EQ(world().roots().size(), 1u) << "nothing of the bad scene is left";
        ASSERT_EQ(world().templateRoots().size(), 1u);
        EXPECT_NE(world().findByPath("goodTemplate", true), nullptr);
        frames(1);
        EXPECT_EQ(trace(), (Strings{"keeper:update", "keeper:lateUpdate", "keeper:onGUI"}))
            << "the bad scene's objects never woke and the good one goes on";
    }
};

// The trace is still empty from SetUp here, since an immediate load runs no frame of its own.
TEST_P(SceneFileError, LoadNowIsRefusedWithTheWholePlace) {
    EXPECT_FALSE(engine().loadSceneNow("bad"));
    expectReported();
    expectGoodSceneRuns();
}

// The deferred request gives the caller no result to check, so the refusal shows only in the log
// and in the scene that stays.
TEST_P(SceneFileError, LoadAtEndOfFrameIsRefusedToo) {
    engine().loadScene("bad");
    frames(1);
    expectReported();
    // The frame that handled the request also ran keeper's callbacks; left in place, they would
    // double the three entries expected next.
    trace().clear();
    expectGoodSceneRuns();
}

// Objects and a nested one to point at; each case spoils one thing.
#define CANVAS_WITH(panel) R"({"objects": [{"name": "Canvas", "children": [)" panel R"(]}]})"
// Pasting works by joining adjacent string literals, so the argument must be a literal too. The
// component always ends up on "panel" under "Canvas", which is why these cases expect the path
// "Canvas/panel".
#define PANEL_WITH(component) CANVAS_WITH(R"({"name": "panel", "components": [)" component "]}")

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileError,
    ::testing::Values(
        BadScene{"InvalidJson", R"({"objects": [{"name": "Canvas",, }]})", {"bad.json", "not valid JSON"}},
        BadScene{"NotAnObject", R"([1, 2])", {"bad.json", "one JSON object"}},
        BadScene{"UnknownTopLevelKey", R"({"objects": [], "prefabs": []})", {"bad.json", "prefabs"}},
        BadScene{"UnknownComponentType",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Nope"}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Nope"}},
        BadScene{"UnknownField",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "colour": 3}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "colour"}},
        BadScene{"WrongIntType",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "count": "three"}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"count\""}},
        BadScene{"FractionForInt",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "count": 1.5}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"count\""}},
        BadScene{"ShortVector",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "offset": [1, 2]}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"offset\""}},
        BadScene{"DanglingReference",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "target": "Canvas/missing"}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"target\"", "Canvas/missing"}},
        BadScene{
            "DanglingReferenceInList",
            CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "targets": ["Canvas", "ghost"]}]})"),
            {"bad.json", "\"Canvas/panel\"", "Recorder", "\"targets\"", "ghost"}},
        BadScene{"ComponentReferenceWithoutComponent",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "peer": "Canvas"}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"peer\"", "Canvas"}},
        BadScene{"MissingTemplate",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "target": "template:nope"}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"target\"", "template:nope"}},
        BadScene{"BadTemplateField",
                 R"({"templates": [{"name": "dart", "components": [{"type": "Recorder", "flag": 1}]}]})",
                 {"bad.json", "\"template:dart\"", "Recorder", "\"flag\""}},
        BadScene{"UnknownObjectKey",
                 CANVAS_WITH(R"({"name": "panel", "colour": [1, 2, 3]})"),
                 {"bad.json", "\"Canvas/panel\"", "colour"}},
        BadScene{"LayerOutOfRange",
                 CANVAS_WITH(R"({"name": "panel", "layer": 40})"),
                 {"bad.json", "\"Canvas/panel\"", "layer"}},
        BadScene{"NamelessChild", CANVAS_WITH(R"({"tag": "Player"})"), {"bad.json", "Canvas", "\"name\""}},
        BadScene{"BadEnabled",
                 CANVAS_WITH(R"({"name": "panel", "components": [{"type": "Recorder", "enabled": "yes"}]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"enabled\""}},
        // Numbers out of range, wherever a scene has them.
        BadScene{"NumberBeyondDouble",
                 "{\"objects\": [\n  {\"name\": \"a\",\n   \"position\": [0, 1e400, 0]}]}",
                 {"bad.json", "not valid JSON at line 3, column ", "1e400"}},
        BadScene{"PositionBeyondFloat",
                 CANVAS_WITH(R"({"name": "panel", "position": [1e308, 0, 0]})"),
                 {"bad.json", "\"Canvas/panel\"", "\"position\"", "float range"}},
        BadScene{"RotationBeyondFloat",
                 CANVAS_WITH(R"({"name": "panel", "rotation": [0, -1e39, 0]})"),
                 {"bad.json", "\"Canvas/panel\"", "\"rotation\"", "float range"}},
        BadScene{"ScaleBeyondFloat",
                 CANVAS_WITH(R"({"name": "panel", "scale": [1, 1, 3.5e38]})"),
                 {"bad.json", "\"Canvas/panel\"", "\"scale\"", "float range"}},
        BadScene{"LayerBeyond32Bits",
                 CANVAS_WITH(R"({"name": "panel", "layer": 4294967304})"),
                 {"bad.json", "\"Canvas/panel\"", "\"layer\""}},
        BadScene{"WholeNumberBeyond64Bits",
                 PANEL_WITH(R"({"type": "Recorder", "count": 18446744073709551615})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"count\"", "32-bit"}},
        BadScene{"FloatFieldBeyondFloat",
                 PANEL_WITH(R"({"type": "Recorder", "speed": -1e300})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"speed\"", "float range"}},
        BadScene{"VectorFieldBeyondFloat",
                 PANEL_WITH(R"({"type": "Recorder", "offset": [0, 0, 1e308]})"),
                 {"bad.json", "\"Canvas/panel\"", "Recorder", "\"offset\"", "float range"}},
        BadScene{"ColourBeyondFloat",
                 PANEL_WITH(R"({"type": "Image", "color": [1, 1e308, 1]})"),
                 {"bad.json", "\"Canvas/panel\"", "Image", "\"color\"", "float range"}},
        BadScene{"MaskLayerBeyond32Bits",
                 PANEL_WITH(R"({"type": "Masked", "mask": [0, 4294967304]})"),
                 {"bad.json", "\"Canvas/panel\"", "Masked", "\"mask\"", "0 to 31"}}),
    [](const auto& p) { return std::string(p.param.name); });

#undef PANEL_WITH
#undef CANVAS_WITH

// Here the name is unknown, so there is no file to find faults in: one line naming the scene is
// the whole report, and keeper must still be there.
TEST_F(CallbackErrors, MissingSceneIsReportedAndTheCurrentOneStays) {
    scenes.add("good", kGoodScene);
    ASSERT_TRUE(engine().loadSceneNow("good"));
    EXPECT_FALSE(engine().loadSceneNow("elsewhere"));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("elsewhere"), std::string::npos);
    EXPECT_EQ(engine().sceneName(), "good");
    EXPECT_TRUE(world().find("keeper"));
}

// The three faults differ in kind: a wrong value type, an unknown component type and a reference
// to nothing. Checking must carry on past each of them, and the dangling target in "c" must be
// noticed although "a" and "b" have already failed.
TEST_F(CallbackErrors, EveryProblemOfAFileIsReportedNotOnlyTheFirst) {
    scenes.add("bad", R"({"objects": [
        {"name": "a", "components": [{"type": "Recorder", "count": "x"}]},
        {"name": "b", "components": [{"type": "Ghost"}]},
        {"name": "c", "components": [{"type": "Recorder", "target": "nowhere"}]}]})");
    EXPECT_FALSE(engine().loadSceneNow("bad"));
    // The quotes are part of the search text, so "a" matches the object's name and not any letter
    // a in the line.
    EXPECT_EQ(errorsContaining({"\"a\"", "count"}), 1);
    EXPECT_EQ(errorsContaining({"\"b\"", "Ghost"}), 1);
    EXPECT_EQ(errorsContaining({"\"c\"", "target", "nowhere"}), 1);
}

}  // namespace
}  // namespace enginetest
