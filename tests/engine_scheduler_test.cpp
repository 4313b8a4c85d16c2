// Delayed calls by name and timed routines.
#include "support/engine_fixture.h"

#include <algorithm>

namespace enginetest {
namespace {

using Frames = std::vector<std::uint64_t>;

// Tests in this fixture compare the whole of calls, so a call that is missing, repeated, out of
// order or a frame off fails the same check.
class Delayed : public EngineFixture {
protected:
    // A Recorder that notes the frame of every named call it gets.
    Recorder& listener(const std::string& name = "r") {
        // The hook writes into the fixture's calls, so one test can use several listeners and
        // still see their calls in the order they ran. Callbacks such as update pass through
        // unrecorded.
        return spawn(name, [this](Recorder& self, std::string_view cb) {
            if (cb == "ping" || cb == "pong") calls.push_back({std::string(cb), self.engine().time().frameCount});
        });
    }
    struct Call {
        std::string method;
        std::uint64_t frame;
        // The defaulted comparison is what lets EXPECT_EQ compare vectors of calls. PrintTo is
        // found by the test framework through argument lookup, so a failing check prints ping@6
        // rather than raw bytes.
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& c, std::ostream* os) { *os << c.method << "@" << c.frame; }
    };
    std::vector<Call> calls;
};

struct DueCase {
    float delay;
    // DueFrame makes its call before the first frame, so this number can be compared with
    // frameCount directly.
    std::uint64_t frame;  // counted from the call
    double frameSeconds = kFrame60;
};

class DueFrame : public Delayed, public ::testing::WithParamInterface<DueCase> {};

// A float delay is a hair longer than its decimal (0.1f is 0.100000001 s); it
// must still fall due on the frame that reaches the decimal, at any frame rate.
TEST_P(DueFrame, RunsOnTheFrameThatReachesTheDelay) {
    Recorder& r = listener();
    r.invoke("ping", GetParam().delay);
    // 150 frames reach past the longest case, 126, and leave room for a second run to show up: a
    // call that repeated would add an entry and fail the comparison.
    frames(150, GetParam().frameSeconds);
    EXPECT_EQ(calls, (std::vector<Call>{{"ping", GetParam().frame}}));
}

// The expected frame is the delay divided by the frame length: 1.1 s is 66 frames at 1/60 s and 55
// frames at 0.02 s. A delay of 0 runs in frame 1, that is, in the next pass and not inside invoke
// itself.
INSTANTIATE_TEST_SUITE_P(Delays, DueFrame,
                         ::testing::Values(DueCase{0.f, 1}, DueCase{0.05f, 3}, DueCase{0.1f, 6}, DueCase{0.5f, 30},
                                           DueCase{1.1f, 66}, DueCase{2.1f, 126}, DueCase{0.1f, 5, 0.02},
                                           DueCase{1.1f, 55, 0.02}, DueCase{0.3f, 15, 0.02}));

// After two frames 0.033 s have passed and neither call is due; after three, 0.05 s, both are.
// They then run by due time, so pong goes first although it was requested second.
TEST_F(Delayed, RunAfterUpdateAndInDueOrderNotCallOrder) {
    Recorder& r = listener();
    r.invoke("ping", 0.05f);
    r.invoke("pong", 0.04f);  // same frame (3), due earlier
    frames(3);
    EXPECT_EQ(calls, (std::vector<Call>{{"pong", 3}, {"ping", 3}}));
    const auto t = traceOf("r");
    // The size check guards the iterator arithmetic below. The last five entries are those of
    // frame 3 and place the delayed calls between update and lateUpdate.
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(t.end() - 5, t.end()),
              (std::vector<std::string>{"update", "pong", "ping", "lateUpdate", "onGUI"}));
}

TEST_F(Delayed, TimeScaleZeroHoldsThemUntilTimeRunsAgain) {
    Recorder& r = listener();
    r.invoke("ping", 0.1f);
    frames(3);
    engine().time().timeScale = 0;
    // A hundred frames are about 1.7 s of real time, far more than the 0.05 s the call still
    // lacks, so a delay measured on the real clock would have run out here.
    frames(100);
    EXPECT_TRUE(calls.empty());
    engine().time().timeScale = 1;
    frames(10);
    // Three frames of scaled time were left: 3 + 100 + 3.
    EXPECT_EQ(calls, (std::vector<Call>{{"ping", 106}}));
}

TEST_F(Delayed, UnknownMethodIsLoggedAndNothingIsScheduled) {
    Recorder& r = listener("caller");
    r.invoke("explode", 0.1f);
    // Checked before any frame runs: the method name is looked up when invoke is called, not when
    // the call falls due. The ten frames that follow show that the error is not logged again
    // later.
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u);
    frames(10);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("explode"), std::string::npos);
    EXPECT_NE(errors()[0].find("Recorder"), std::string::npos);
    EXPECT_NE(errors()[0].find("caller"), std::string::npos);
    EXPECT_TRUE(calls.empty());
}

// A call that schedules itself again with no delay runs once per frame; it
// must not hold the frame forever. The cap only keeps a failing run finite.
TEST_F(Delayed, CallMadeFromADelayedCallWaitsForTheNextPass) {
    int pings = 0;
    // The start callback schedules the first ping, which runs in frame 1. What that ping schedules
    // has to wait for frame 2, even though both new calls are due at once.
    spawn("r", [&](Recorder& self, std::string_view cb) {
        if (cb == "start") self.invoke("ping", 0);
        if (cb == "ping" && ++pings < 1000) {
            calls.push_back({"ping", self.engine().time().frameCount});
            self.invoke("ping", 0);
            // The negative delay gives pong an earlier due time than the ping requested just
            // before it. From frame 2 on, pong therefore comes first in the expected list.
            self.invoke("pong", -1);  // already overdue
        }
        if (cb == "pong") calls.push_back({"pong", self.engine().time().frameCount});
    });
    frames(3);
    EXPECT_EQ(calls, (std::vector<Call>{{"ping", 1}, {"pong", 2}, {"ping", 2}, {"pong", 3}, {"ping", 3}}));
}

// However its target went, a call due afterwards never reaches it.
enum class Gone { ComponentDestroyed, ObjectDestroyedEarlier, ObjectDestroyedInDueFrame, ParentDestroyedInDueFrame };
// Indexed by the enum's value when the test cases are named, so the names must stay in the order
// of the enumerators.
constexpr const char* kGoneNames[] = {"ComponentDestroyed", "ObjectDestroyedEarlier", "ObjectDestroyedInDueFrame",
                                      "ParentDestroyedInDueFrame"};

class DroppedCall : public Delayed, public ::testing::WithParamInterface<Gone> {};

// Two variants destroy the target before any frame has run, the other two in the very frame the
// call is due. In each of them the call must vanish without running, without an error and without
// staying in the pending count.
TEST_P(DroppedCall, IsNeverRun) {
    GameObject& parent = world().createObject("parent");
    Recorder& r = spawn(
        "r",
        [this](Recorder& self, std::string_view cb) {
            if (cb == "ping") calls.push_back({"ping", self.engine().time().frameCount});
        },
        &parent);
    // Updates run before delayed calls, so in frame 6 the destruction is requested just ahead of
    // the due ping. In the variants that destroyed r up front, the checks on the parameter keep
    // this hook from touching it.
    spawn("killer", [&](Recorder& self, std::string_view cb) {
        if (cb != "update" || self.engine().time().frameCount != 6) return;
        if (GetParam() == Gone::ObjectDestroyedInDueFrame) self.engine().destroy(r.gameObject());
        if (GetParam() == Gone::ParentDestroyedInDueFrame) self.engine().destroy(parent);
    });
    r.invoke("ping", 0.1f);  // due in frame 6
    if (GetParam() == Gone::ComponentDestroyed) world().destroy(r);
    if (GetParam() == Gone::ObjectDestroyedEarlier) world().destroy(r.gameObject());
    frames(10);
    EXPECT_TRUE(calls.empty());
    // Not running the call is not enough: an entry left in the queue for a target that is gone
    // would pile up over a long session.
    EXPECT_EQ(engine().scheduler().pendingCalls(), 0u);
    EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, DroppedCall,
                         ::testing::Values(Gone::ComponentDestroyed, Gone::ObjectDestroyedEarlier,
                                           Gone::ObjectDestroyedInDueFrame, Gone::ParentDestroyedInDueFrame),
                         [](const auto& p) { return std::string(kGoneNames[static_cast<int>(p.param)]); });

// --- routines ---------------------------------------------------------------------------

// Notes the frame of every resumption after a wait.
Routine ticker(Frames& out, Engine& engine, Wait wait, int times) {
    // The coroutine keeps out and engine as references, so both must outlive the routine; wait is
    // held by value and can be awaited again in each round. A finite number of times lets a
    // routine finish by itself.
    for (int i = 0; i < times; ++i) {
        co_await wait;
        out.push_back(engine.time().frameCount);
    }
}

Routine failing() {
    // The wait puts the throw into a later scheduler pass instead of the startRoutine call. At 60
    // frames a second 0.02 s is over in the second frame.
    co_await waitForSeconds(0.02);
    throwSceneError("routine lost its target");
}

class Routines : public EngineFixture {};

struct PausedCase {
    bool realtime;
    Frames whilePaused;
    // Cumulative, because the test does not clear its list between the two phases: the realtime
    // case repeats its first two frames here.
    Frames afterPause;
};

class PausedRoutine : public EngineFixture, public ::testing::WithParamInterface<PausedCase> {};

TEST_P(PausedRoutine, OnlyRealtimeWaitsRunWhileTimeScaleIsZero) {
    const PausedCase& c = GetParam();
    Frames resumed;
    Recorder& r = spawn("r");
    // Time is stopped before the routine starts, so a scaled wait gathers nothing during the first
    // 20 frames. It then needs 6 running frames a round and resumes in frames 26 and 32. The
    // realtime wait ignores the pause and is done by frame 12.
    engine().time().timeScale = 0;
    r.startRoutine(ticker(resumed, engine(), c.realtime ? waitForSecondsRealtime(0.1) : waitForSeconds(0.1), 2));
    frames(20);
    EXPECT_EQ(resumed, c.whilePaused);
    engine().time().timeScale = 1;
    frames(20);
    EXPECT_EQ(resumed, c.afterPause);
}

INSTANTIATE_TEST_SUITE_P(Waits, PausedRoutine,
                         ::testing::Values(PausedCase{true, {6, 12}, {6, 12}}, PausedCase{false, {}, {26, 32}}),
                         [](const auto& p) { return p.param.realtime ? "Realtime" : "Scaled"; });

TEST_F(Routines, RunToTheFirstWaitWhenStartedThenOnceTheWaitIsOver) {
    struct Steps {
        // A static function receives what it needs as parameters, which the coroutine frame keeps.
        // Captures of a lambda would live in the lambda object instead and could be gone by the
        // first resumption.
        static Routine run(Frames& out, Engine& e) {
            out.push_back(e.time().frameCount);
            co_await waitForSeconds(0.05);
            out.push_back(e.time().frameCount);
        }
    };
    Frames seen;
    Recorder& r = spawn("r");
    frames(1);
    // The part before the first co_await has run by the time this returns, so frame 1 is noted
    // without another frame. The 0.05 s wait then takes three frames: nothing in frames 2 and 3,
    // the second entry in frame 4.
    r.startRoutine(Steps::run(seen, engine()));
    EXPECT_EQ(seen, (Frames{1}));
    EXPECT_EQ(engine().scheduler().runningRoutines(), 1u);
    frames(2);
    EXPECT_EQ(seen, (Frames{1}));
    frames(1);
    EXPECT_EQ(seen, (Frames{1, 4}));
    EXPECT_EQ(engine().scheduler().runningRoutines(), 0u) << "a finished routine is dropped";
}

enum class End { Deactivated, ParentDeactivated, Destroyed, ComponentDestroyed };
// The order must match the enumerators, since the test name is picked by the enum's value.
constexpr const char* kEndNames[] = {"Deactivated", "ParentDeactivated", "Destroyed", "ComponentDestroyed"};

class RoutineEnds : public EngineFixture, public ::testing::WithParamInterface<End> {};

// The routine asks for 100 rounds and the test runs 11 frames, so it cannot have finished by
// itself. When the count of running routines drops to zero, the object's end is the cause.
TEST_P(RoutineEnds, WithItsObjectAndNeverResumesAgain) {
    Frames resumed;
    GameObject& parent = world().createObject("parent");
    Recorder& r = spawn("r", {}, &parent);
    r.startRoutine(ticker(resumed, engine(), waitForSeconds(1.0 / 60), 100));
    frames(3);
    // Three resumptions in three frames prove that the routine was alive before it is cut off;
    // without this the later checks could pass for a routine that never ran.
    ASSERT_EQ(resumed.size(), 3u);
    switch (GetParam()) {
        case End::Deactivated: r.gameObject().setActive(false); break;
        case End::ParentDeactivated: parent.setActive(false); break;
        case End::Destroyed: world().destroy(r.gameObject()); break;
        case End::ComponentDestroyed: world().destroy(r); break;
    }
    frames(3);
    EXPECT_EQ(engine().scheduler().runningRoutines(), 0u);
    // Switching the object back on must not revive the old routine, so the number of resumptions
    // stays at 3. The destroyed variants skip both lines and do not touch r again.
    if (GetParam() == End::Deactivated) r.gameObject().setActive(true);
    if (GetParam() == End::ParentDeactivated) parent.setActive(true);
    frames(5);
    EXPECT_EQ(resumed.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Ways, RoutineEnds,
                         ::testing::Values(End::Deactivated, End::ParentDeactivated, End::Destroyed,
                                           End::ComponentDestroyed),
                         [](const auto& p) { return std::string(kEndNames[static_cast<int>(p.param)]); });

// A panel closed and opened again between two routine passes (a restart,
// say) must not keep the routine of its first life: the restart starts a new
// one, and two would run side by side.
struct Toggle {
    const char* name;
    const char* inCallback;  // where the object goes off and on again, in frame 3
    bool viaReparent;        // under an inactive object and back, instead of setActive
    Frames resumed;          // routines run between update and lateUpdate
};

class RoutineAfterToggle : public EngineFixture, public ::testing::WithParamInterface<Toggle> {};

// The object is active again when the scheduler next looks, so its state at that moment cannot
// reveal the break. The routine has to end because of the deactivation itself.
TEST_P(RoutineAfterToggle, EndsEvenWhenTheObjectIsBackBeforeTheNextPass) {
    Frames resumed;
    GameObject& panel = world().createObject("panel");
    GameObject& closet = world().createObject("closet");
    // An inactive parent makes the panel inactive in the hierarchy while the panel's own flag
    // stays on, which is the second way to deactivate it.
    closet.setActive(false);
    spawn("controller", [&](Recorder& self, std::string_view cb) {
        if (cb != GetParam().inCallback || self.engine().time().frameCount != 3) return;
        if (GetParam().viaReparent) {
            panel.setParent(&closet);
            panel.setParent(nullptr);
        } else {
            panel.setActive(false);
            panel.setActive(true);
        }
    });
    // The routine belongs to a child of the panel, so the deactivation has to reach it through the
    // hierarchy.
    Recorder& countdown = spawn("countdown", {}, &panel);
    countdown.startRoutine(ticker(resumed, engine(), waitForSeconds(1.0 / 60), 100));
    frames(2);
    ASSERT_EQ(resumed, (Frames{1, 2}));
    frames(4);
    EXPECT_EQ(resumed, GetParam().resumed) << "the routine went with the deactivation";
    EXPECT_EQ(engine().scheduler().runningRoutines(), 0u);
}

// Routines run between the two callbacks. A toggle in the update of frame 3 comes before that
// frame's pass and leaves {1, 2}; one in lateUpdate comes after it, so frame 3 is still in the
// list.
INSTANTIATE_TEST_SUITE_P(Moments, RoutineAfterToggle,
                         ::testing::Values(Toggle{"InUpdate", "update", false, {1, 2}},
                                           Toggle{"InLateUpdate", "lateUpdate", false, {1, 2, 3}},
                                           Toggle{"ReparentedInUpdate", "update", true, {1, 2}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Routines, ThatSwitchesItsOwnObjectOffAndOnEnds) {
    struct SelfToggle {
        static Routine run(Frames& out, Recorder& owner) {
            // The loop has no exit of its own, so the routine can end only from outside.
            for (;;) {
                co_await waitForSeconds(1.0 / 60);
                out.push_back(owner.engine().time().frameCount);
                if (out.size() == 2) {
                    // The coroutine is executing at this point, so its frame must survive both
                    // calls. It runs on to the next co_await and is not resumed from there, which
                    // is why the list stops at frame 2.
                    owner.gameObject().setActive(false);
                    owner.gameObject().setActive(true);
                }
            }
        }
    };
    Frames resumed;
    Recorder& r = spawn("r");
    r.startRoutine(SelfToggle::run(resumed, r));
    frames(5);
    EXPECT_EQ(resumed, (Frames{1, 2}));
    EXPECT_EQ(engine().scheduler().runningRoutines(), 0u);
}

TEST_F(Routines, ThatThrowsIsLoggedOnceAndEnds) {
    Recorder& r = spawn("thrower");
    r.startRoutine(failing());
    // The exception comes in frame 2. The three frames after it would log again if the failed
    // routine were kept and resumed.
    frames(5);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("Recorder.routine on \"thrower\""), std::string::npos) << errors()[0];
    EXPECT_NE(errors()[0].find("routine lost its target"), std::string::npos);
    EXPECT_EQ(engine().scheduler().runningRoutines(), 0u);
}

TEST_F(Routines, StartedFromARoutineJoinsWithoutDisturbingThePass) {
    Frames outer, inner;
    Recorder& r = spawn("r");
    struct Nest {
        static Routine outerRoutine(Frames& mine, Frames& theirs, Recorder& owner) {
            for (int i = 0; i < 4; ++i) {
                co_await waitForSeconds(1.0 / 60);
                mine.push_back(owner.engine().time().frameCount);
                // This adds a routine while the scheduler is in the middle of its pass. The new
                // one begins its wait in the current frame, so an inner routine started in frame 1
                // resumes in frame 2, and the outer one keeps its own rhythm.
                owner.startRoutine(ticker(theirs, owner.engine(), waitForSeconds(1.0 / 60), 1));
            }
        }
    };
    r.startRoutine(Nest::outerRoutine(outer, inner, r));
    // The last expected resumption is in frame 5; the sixth frame would reveal one too many.
    frames(6);
    EXPECT_EQ(outer, (Frames{1, 2, 3, 4}));
    EXPECT_EQ(inner, (Frames{2, 3, 4, 5}));
}

}  // namespace
}  // namespace enginetest
