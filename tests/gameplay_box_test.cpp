// The box: a tap aims it across the shaft and kicks it toward where the aim
// ray meets a wall, a drift pushes it every frame, the aim line follows it;
// its contacts decide between the end point, doors and death, and a death
// offers one revive that centres the box, counts down on real time and
// protects it for a while.
#include "gameplay/time_count_manager.h"
#include "platform/bullet/bullet_physics_world.h"
#include "support/play_fixture.h"

#include <optional>

namespace enginetest {
namespace {

using gameplay::Box;
using Strings = std::vector<std::string>;

// A float on purpose: the expected forces are built as per-second push times this step, so 1200 a
// second becomes 24 a frame and 300 becomes 6.
constexpr float kDt = 0.02f;  // PlayFixture::kStep as the frame sees it
// The separator the box logs ahead of each revive message; debugSince() returns it as an entry of
// its own, so expected logs list it before every text.
constexpr const char* kRule = "------------------";

// The helpers read what the fixture recorded. A test takes calls.size() or entries.size() as a
// mark just before the action and counts from there, so that calls made while the scene loaded
// don't spoil the totals.
class BoxTest : public PlayFixture {
protected:
    // What a ray reports when it meets `wall` at `point`.
    RayHit hitOn(const std::string& wall, Vec3 point, float distance = 1) {
        // Body and collider id come from the loaded scene, so load() has to run before this. The
        // normal is {1, 0, 0} for either wall; tests that care about a hit look at its point and
        // distance.
        const Collider& c = colliderOf(wall);
        return RayHit{point, {1, 0, 0}, distance, c.body(), c.id().pack()};
    }
    BodyKind boxKind() { return fakePhysics().body(colliderOf("playerbody").body()).kind; }
    Vec3 boxPos() { return object("playerbody").transform().position(); }
    // Counts calls that set exactly zero velocity on the box's own body; other bodies and other
    // speeds are left out. The body is looked up at the time of the call, so the box must still
    // exist.
    int velocityStopsSince(std::size_t mark) {
        int n = 0;
        const BodyId body = colliderOf("playerbody").body();
        for (std::size_t i = mark; i < physics.calls.size(); ++i)
            if (physics.calls[i].op == PhysicsCall::Op::SetVelocity && physics.calls[i].body == body &&
                physics.calls[i].value == Vec3{})
                ++n;
        return n;
    }
    // Error entries are skipped here because tests compare them separately through errors(); the
    // order of the remaining texts is kept.
    Strings debugSince(std::size_t mark) const {
        Strings out;
        for (std::size_t i = mark; i < log.entries.size(); ++i)
            if (!log.entries[i].isError) out.push_back(log.entries[i].text);
        return out;
    }
    // Rounds instead of truncating: a quotient such as 2.95 / 0.05 may come out just under 59, and
    // a plain cast would then run one frame too few and shift every time boundary checked
    // afterwards.
    void runFor(double seconds, double step = kStep) { frames(static_cast<int>(std::lround(seconds / step)), step); }
    LineRenderer& line() { return get<LineRenderer>("playerbody"); }
};

// --- taps ------------------------------------------------------------------------

struct AimCase {
    const char* name;
    const char* scene;
    Vec3 start;
    Vec3 hit;  // where the aim ray meets the right wall
    // Where the box aims: x 3.13 on the right side, z 0, and a y relative to the start. The rows
    // show 2 above the box in "game" (5 gives 7) and 3 below it in the descending "level3" (10
    // gives 7).
    Vec3 aim;  // hipos
    // Upward part of the kick. It is a fixed amount per scene, unlike the sideways part, which
    // depends on the direction to the hit.
    float kickY;
    float driftY;  // per second
};
void PrintTo(const AimCase& c, std::ostream* os) { *os << c.name; }

class BoxAim : public BoxTest, public ::testing::WithParamInterface<AimCase> {};

// One tap is checked from input to drawn line. The answer for the ray is prepared after load(),
// because hitOn() needs the wall's collider, and the recorded rays are cleared so that exactly one
// remains to inspect.
TEST_P(BoxAim, FirstTapStopsTheBoxAimsAcrossAndKicksTowardTheHit) {
    const AimCase& c = GetParam();
    load(c.scene, playScene(c.start));
    physics.nextRayHit = hitOn("right wall", c.hit);
    physics.rays.clear();
    const std::size_t mark = physics.calls.size();
    tap();

    Box& b = box();
    EXPECT_EQ(boxKind(), BodyKind::Dynamic);
    EXPECT_FALSE(get<Rigidbody>("playerbody").isKinematic);
    EXPECT_FALSE(visible("Canvas/gamestarthint"));
    // The old speed is wiped once before the kick, so a jump has the same strength however fast
    // the box was falling or drifting.
    EXPECT_EQ(velocityStopsSince(mark), 1);
    EXPECT_TRUE(near(b.hipos, c.aim));
    // The sign is opposite to the side aimed at: -1 goes with an aim and a drift to the right, 1
    // with the left. An untapped box holds 1, so the first tap goes right.
    EXPECT_EQ(b.leftorright, -1);

    ASSERT_EQ(physics.rays.size(), 1u);
    const RayQuery& ray = physics.rays[0];
    EXPECT_TRUE(near(ray.origin, c.start));
    // The ray runs from the box through the aim point, so it also leaves the middle plane's
    // parallel when the box is off it: from {1, 5, 2} to {3.13, 7, 0} it points along {2.13, 2,
    // -2}.
    EXPECT_TRUE(near(ray.direction, (c.aim - c.start).normalized()));
    EXPECT_FLOAT_EQ(ray.maxDistance, 20);
    // A mask with the single wall bit, so that darts, doors and the box's own collider cannot stop
    // the aim ray.
    EXPECT_EQ(ray.layerMask, 1u << kWallLayer);

    // The kick follows the line to the point that was hit, not the line to the aim point. For the
    // first row {3.6, 2.3, 0} has length about 4.27, so the unit x is about 0.843 and the sideways
    // kick about 67.4.
    const Vec3 toHit = (c.hit - c.start).normalized();
    EXPECT_EQ(b.targetpos, c.hit);
    EXPECT_TRUE(near(b.direction2, toHit));
    // The kick, then this frame's drift toward the side now aimed at.
    const std::vector<Vec3> forces = boxForcesSince(mark);
    // The order matters: the tap flips the side first, and the drift later in the same frame
    // already uses the new side. A drift that ran before the tap would push left here.
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_TRUE(near(forces[0], {toHit.x * 80, c.kickY, 0}));
    EXPECT_TRUE(near(forces[1], {1200 * kDt, c.driftY * kDt, 0}));

    EXPECT_EQ(sfx().clip, "jump");
    EXPECT_EQ(sfx().plays(), 1);
    EXPECT_FLOAT_EQ(sfx().volume, 0.7f);
    EXPECT_TRUE(line().enabled());
    ASSERT_EQ(line().positionCount(), 2);
    // The line starts at the box and ends at the wall hit, not at the aim point, so it shows the
    // path that the kick takes.
    EXPECT_TRUE(near(line().positions[0], c.start));
    EXPECT_EQ(line().positions[1], c.hit);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BoxAim,
    ::testing::Values(
        AimCase{"FromTheCentre", "game", {0, 0, 0}, {3.6f, 2.3f, 0}, {3.13f, 2, 0}, 300, 300},
        AimCase{"DescendingLevelAimsBelow", "level3", {0, 10, 0}, {3.6f, 6.5f, 0}, {3.13f, 7, 0}, 140, 140},
        AimCase{"OffTheMidPlaneStillAimsAtZZero", "game", {1, 5, 2}, {3.6f, 6.8f, 0}, {3.13f, 7, 0}, 300, 300}),
    [](const auto& p) { return std::string(p.param.name); });

// A second tap mirrors the first: the aim goes to x -3.13, the side returns to 1, and the drift
// turns negative. The box is in flight, so expected directions have to be built from its position
// at the time of the tap.
TEST_F(BoxTest, SecondTapAimsAtTheLeftWallAndFlipsBack) {
    load("game", playScene());
    physics.nextRayHit = hitOn("right wall", {3.6f, 2.3f, 0});
    tap();
    frames(5, kStep);  // the kick carries the box up and to the right
    ASSERT_GT(boxPos().y, 0.f);
    ASSERT_GT(boxPos().x, 0.f);

    // Only a rough guess of the hit height is needed: the prepared point is returned as it is, and
    // the expected direction is computed from it afterwards.
    const Vec3 hit{-3.6f, boxPos().y + 2.5f, 0};
    physics.nextRayHit = hitOn("left wall", hit);
    physics.rays.clear();
    const std::size_t mark = physics.calls.size();
    tap();
    const Vec3 at = boxPos();  // where it was when its update ran (the frame's step came first)

    Box& b = box();
    EXPECT_TRUE(near(b.hipos, {-3.13f, at.y + 2, 0}));
    EXPECT_EQ(b.leftorright, 1);
    ASSERT_EQ(physics.rays.size(), 1u);
    EXPECT_TRUE(near(physics.rays[0].origin, at));
    EXPECT_TRUE(near(physics.rays[0].direction, (b.hipos - at).normalized()));
    const Vec3 toHit = (hit - at).normalized();
    EXPECT_LT(toHit.x, 0.f);
    const std::vector<Vec3> forces = boxForcesSince(mark);
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_TRUE(near(forces[0], {toHit.x * 80, 300, 0}));
    EXPECT_TRUE(near(forces[1], {-1200 * kDt, 300 * kDt, 0}));
    EXPECT_EQ(sfx().plays(), 2);
}

// A ray that meets nothing drops just the parts that need a hit, the kick and its sound. The stop,
// the switch to dynamic and the flip happen regardless, so the drift already pushes right.
TEST_F(BoxTest, MissedRayStillStopsAndFlipsTheBoxButNeitherKicksNorSounds) {
    const Vec3 start{0.5f, 1, 0};
    load("game", playScene(start));
    // An empty optional makes the next ray report no wall.
    physics.nextRayHit.reset();
    const std::size_t mark = physics.calls.size();
    tap();

    Box& b = box();
    EXPECT_EQ(physics.rays.size(), 1u);
    EXPECT_EQ(velocityStopsSince(mark), 1);
    EXPECT_EQ(boxKind(), BodyKind::Dynamic);
    EXPECT_EQ(b.leftorright, -1);
    const std::vector<Vec3> forces = boxForcesSince(mark);
    ASSERT_EQ(forces.size(), 1u) << "the drift only";
    EXPECT_TRUE(near(forces[0], {1200 * kDt, 300 * kDt, 0}));
    EXPECT_EQ(sfx().plays(), 0);
    EXPECT_TRUE(line().enabled());
    ASSERT_EQ(line().positionCount(), 2);
    EXPECT_EQ(line().positions[0], start);
    // No wall has been hit yet, so the far end of the line is still the origin while its near end
    // follows the box.
    EXPECT_EQ(line().positions[1], (Vec3{0, 0, 0}));
}

// A tap on the button must leave the jump state untouched: still kinematic, still side 1, start
// hint still shown. The drift force is recorded all the same, as it doesn't wait for a first tap.
TEST_F(BoxTest, TapOverAnInterfaceButtonNeitherJumpsNorFlips) {
    load("game", playScene());
    physics.nextRayHit = hitOn("right wall", {3.6f, 2.3f, 0});
    physics.rays.clear();
    const std::size_t mark = physics.calls.size();
    tap(kButtonX, kButtonY);

    EXPECT_TRUE(physics.rays.empty());
    EXPECT_EQ(box().leftorright, 1);
    EXPECT_EQ(boxKind(), BodyKind::Kinematic);
    EXPECT_TRUE(visible("Canvas/gamestarthint"));
    EXPECT_FALSE(line().enabled());
    EXPECT_EQ(boxForcesSince(mark).size(), 1u) << "the drift only";
    EXPECT_EQ(sfx().plays(), 0);

    frames(1, kStep);
    tap();  // the same tap away from the button does jump
    EXPECT_EQ(physics.rays.size(), 1u);
    EXPECT_EQ(box().leftorright, -1);
}

// ifcolliderthedoor is the general freeze flag: doors set it, and so does death. While it is set
// the box casts no ray, keeps its side at -1 from the earlier tap, gets no force and turns its
// line off.
TEST_F(BoxTest, FrozenBoxIgnoresTapsHidesItsLineAndDoesNotDrift) {
    load("game", playScene());
    physics.nextRayHit = hitOn("right wall", {3.6f, 2.3f, 0});
    tap();
    frames(1, kStep);
    ASSERT_TRUE(line().enabled());

    // Set by hand after a normal jump, so the test depends on the flag alone and not on how a door
    // or a death would set it.
    box().ifcolliderthedoor = true;
    physics.rays.clear();
    const std::size_t mark = physics.calls.size();
    tap();
    frames(3, kStep);
    EXPECT_TRUE(physics.rays.empty());
    EXPECT_EQ(box().leftorright, -1);
    EXPECT_TRUE(boxForcesSince(mark).empty());
    EXPECT_FALSE(line().enabled());
    EXPECT_EQ(sfx().plays(), 1);
}

struct DriftCase {
    const char* name;
    double frame;
    float timeScale;
    // Expected push for one frame: per-second drift times frame length times time scale. At 0.05 s
    // that is -1200 * 0.05 = -60 and 300 * 0.05 = 15; x is negative because no tap has flipped the
    // box.
    Vec3 force;
};
void PrintTo(const DriftCase& c, std::ostream* os) { *os << c.name; }

class BoxDrift : public BoxTest, public ::testing::WithParamInterface<DriftCase> {};

// Three frames must give three equal forces, whatever their length. The paused row still expects
// three calls, each with a zero vector, so a pause works through the scaled time and not by
// skipping the push.
TEST_P(BoxDrift, PushesOncePerFrameByTheFramesScaledTime) {
    const DriftCase& c = GetParam();
    load("game", playScene());
    engine().time().timeScale = c.timeScale;
    const std::size_t mark = physics.calls.size();
    frames(3, c.frame);
    const std::vector<Vec3> forces = boxForcesSince(mark);
    ASSERT_EQ(forces.size(), 3u);
    for (const Vec3& f : forces) EXPECT_TRUE(near(f, c.force));
}

INSTANTIATE_TEST_SUITE_P(Frames, BoxDrift,
                         ::testing::Values(DriftCase{"ShortFrame", 0.02, 1, {-24, 6, 0}},
                                           DriftCase{"LongFrame", 0.05, 1, {-60, 15, 0}},
                                           DriftCase{"Paused", 0.02, 0, {0, 0, 0}}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- contacts ----------------------------------------------------------------------

struct SolidCase {
    const char* name;
    const char* other;
    bool protectedBox;
    bool dies;
};
void PrintTo(const SolidCase& c, std::ostream* os) { *os << c.name; }

class BoxSolidContact : public BoxTest, public ::testing::WithParamInterface<SolidCase> {};

// A solid contact passes false to touch(), while the end point and the doors pass true. The four
// results move together: a killing contact marks the box dead, freezes it, opens the revive dialog
// and stops time, and a harmless one does none of these.
TEST_P(BoxSolidContact, KillsOnlyAnUnprotectedBoxAndNeverForADart) {
    const SolidCase& c = GetParam();
    load("game", playScene());
    box().isprotect = c.protectedBox;
    touch(c.other, false);
    frames(1, kStep);
    EXPECT_EQ(box().isplayerdead, c.dies);
    EXPECT_EQ(box().ifcolliderthedoor, c.dies);
    EXPECT_EQ(visible("Canvas/continuspanel"), c.dies);
    EXPECT_EQ(engine().time().timeScale, c.dies ? 0.f : 1.f);
}

INSTANTIATE_TEST_SUITE_P(Others, BoxSolidContact,
                         ::testing::Values(SolidCase{"Wall", "left wall", false, true},
                                           SolidCase{"Dart", "dart", false, false},
                                           SolidCase{"WallWhileProtected", "left wall", true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct EndCase {
    const char* name;
    const char* scene;
    bool timed;  // the box carries the level clock
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class BoxEndPoint : public BoxTest, public ::testing::WithParamInterface<EndCase> {};

// The contact stops the clock, stores its time and then finishes the level, in that order. The box
// itself outlives the finish by a short delay and is removed between the seventh and eighth frame
// after it.
TEST_P(BoxEndPoint, FinishesWithTheStoppedClockAndRemovesTheBoxAfterAShortDelay) {
    const EndCase& c = GetParam();
    json scene = playScene();
    // The clock is added to the scene data before loading, so it starts with the box and counts
    // the load frame too.
    if (c.timed) objectIn(scene, "playerbody")["components"].push_back({{"type", "timecountmanager"}});
    load(c.scene, scene);
    frames(10, kStep);
    touch("endpoint", true);
    frames(1, kStep);

    const std::string name = c.scene;
    EXPECT_EQ(store.getInt(name + "percent", -1), 100);
    EXPECT_EQ(store.getInt(name + "task1", 0), 1);
    if (c.timed) {
        const auto& levelClock = get<gameplay::timecountmanager>("playerbody");
        EXPECT_TRUE(levelClock.isstop);
        // The load frame plus ten more give 11 * 0.02 = 0.22 s. The contact frame adds nothing,
        // because the clock is stopped before its update.
        EXPECT_NEAR(levelClock.timecount, 11 * kDt,
                    1e-5);  // the load frame and ten more; the end point comes before the update
        EXPECT_EQ(store.getFloat("timecount", -1), levelClock.timecount);
        // In this level the second task needs a stored time of at most 100, and without one it
        // isn't earned. Getting it therefore proves that the time was written before the finish
        // read it.
        EXPECT_EQ(store.getInt(name + "task2", 0), 1) << "the finish saw the stopped time";
    }
    frames(7, kStep);
    EXPECT_TRUE(exists("playerbody")) << "0.14 s after the end point";
    frames(1, kStep);
    EXPECT_FALSE(exists("playerbody")) << "0.16 s after the end point";
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Levels, BoxEndPoint,
                         ::testing::Values(EndCase{"Climb", "game", false}, EndCase{"TimedLevel", "level4", true}),
                         [](const auto& p) { return std::string(p.param.name); });

struct DoorCase {
    const char* name;
    float y;
    // True when the box is above y -2.82 and so is moved to {0, -2.82, 0}; a box exactly on that
    // height counts as not above it.
    bool putBack;
};
void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.name; }

class BoxDoor : public BoxTest, public ::testing::WithParamInterface<DoorCase> {};

// The door disappears and freezes the box at any height, but the timed release belongs to the
// boxes that were put back. The others stay frozen where they are.
TEST_P(BoxDoor, GoesAndFreezesTheBoxWhichIsReleasedOnlyWhenPutBackOnTheLine) {
    const DoorCase& c = GetParam();
    // The x of 0.7 is off centre on purpose, so being put back to x 0 shows up as a real move, and
    // staying put can be told from it.
    json scene = playScene({0.7f, c.y, 0});
    // A box put back must turn kinematic, so it starts dynamic; one that stays
    // must keep its exact height, so it starts kinematic.
    componentIn(scene, "playerbody", "Rigidbody")["isKinematic"] = !c.putBack;
    load("game", scene);
    const Vec3 before = boxPos();
    touch("door", true);
    frames(1, kStep);

    EXPECT_FALSE(visible("door"));
    EXPECT_TRUE(box().ifcolliderthedoor);
    EXPECT_EQ(boxKind(), BodyKind::Kinematic);
    if (!c.putBack) {
        EXPECT_EQ(boxPos(), before);
        // Three times the one-second release delay, so a late release would be caught as well.
        runFor(3);
        EXPECT_TRUE(box().ifcolliderthedoor) << "no release below the line";
        return;
    }
    EXPECT_EQ(boxPos(), (Vec3{0, -2.82f, 0}));
    const std::size_t mark = physics.calls.size();
    // The release is due after one second: 49 frames reach 0.98 s and the next one reaches 1 s. No
    // drift may be recorded in between.
    frames(49, kStep);
    EXPECT_TRUE(box().ifcolliderthedoor) << "0.98 s after the door";
    EXPECT_TRUE(boxForcesSince(mark).empty());
    frames(1, kStep);
    EXPECT_FALSE(box().ifcolliderthedoor) << "1 s after the door";
    const std::size_t released = physics.calls.size();
    frames(1, kStep);
    EXPECT_EQ(boxForcesSince(released).size(), 1u) << "the drift is back";
}

INSTANTIATE_TEST_SUITE_P(Heights, BoxDoor,
                         ::testing::Values(DoorCase{"AboveTheLine", 0, true}, DoorCase{"OnTheLine", -2.82f, false},
                                           DoorCase{"BelowTheLine", -5, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct CoinEndCase {
    const char* name;
    // The level needs 50 coins, so the two rows sit on either side of the limit.
    int coins;
    bool finishes;
};
void PrintTo(const CoinEndCase& c, std::ostream* os) { *os << c.name; }

class CoinLevelEnd : public BoxTest, public ::testing::WithParamInterface<CoinEndCase> {};

// Both outcomes start from the same contact. Enough coins finish the level and remove the box
// after a delay; too few end the game and remove it in the contact frame.
TEST_P(CoinLevelEnd, FinishesWithEnoughCoinsElseEndsTheGameAtOnce) {
    const CoinEndCase& c = GetParam();
    // The height gives the losing row a percentage to store: 12.7 of 50 is 25.4, cut to 25.
    load("level2", playScene({0, 12.7f, 0}));
    get<level_objects::coinmanager>("playerbody").coincount = c.coins;
    touch("endpoint", true);
    frames(1, kStep);

    if (c.finishes) {
        EXPECT_EQ(store.getInt("level2percent", -1), 100);
        EXPECT_EQ(store.getInt("level1", 0), 1);
        // COINS records the verdict, 0 for enough and 1 for too few. Game over reads it to decide
        // whether to show the too-few-coins hint.
        EXPECT_EQ(store.getInt("COINS", -1), 0);
        EXPECT_TRUE(exists("playerbody"));
        frames(7, kStep);
        EXPECT_TRUE(exists("playerbody"));
        frames(1, kStep);
        EXPECT_FALSE(exists("playerbody"));
        EXPECT_TRUE(visible("Canvas/gamefinished"));
        EXPECT_FALSE(visible("Canvas/gameover"));
    } else {
        EXPECT_FALSE(exists("playerbody")) << "removed at once";
        EXPECT_EQ(store.getInt("COINS", -1), 1);
        EXPECT_EQ(store.getInt("level2percent", -1), 25);
        EXPECT_FALSE(store.has("level1"));
        // Six frames are 0.12 s, just past the 0.1 s after which the game over menu appears.
        frames(6, kStep);
        EXPECT_TRUE(visible("Canvas/gameover"));
        EXPECT_TRUE(visible("gameoverhint")) << "the too-few-coins hint";
        EXPECT_FALSE(visible("Canvas/gamefinished"));
    }
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Counts, CoinLevelEnd,
                         ::testing::Values(CoinEndCase{"Fifty", 50, true}, CoinEndCase{"FortyNine", 49, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Here the same contact that elsewhere hides the door and freezes the box has no effect, and it
// logs no error either.
TEST_F(BoxTest, CoinLevelIgnoresDoors) {
    load("level2", playScene());
    touch("door", true);
    frames(1, kStep);
    EXPECT_TRUE(visible("door"));
    EXPECT_FALSE(box().ifcolliderthedoor);
    EXPECT_EQ(errors(), Strings{});
}

// --- death and revive ------------------------------------------------------------------

TEST_F(BoxTest, FirstDeathFreezesTheBoxAndOffersTheRevive) {
    load("game", playScene({0.5f, 3, 0}));
    touch("left wall", false);
    frames(1, kStep);

    Box& b = box();
    EXPECT_TRUE(b.isplayerdead);
    EXPECT_TRUE(b.ifcolliderthedoor);
    // The flag is set as soon as the revive is offered, not when it is taken. That is what makes
    // the next death final.
    EXPECT_TRUE(b.isreborned);
    EXPECT_EQ(sfx().clip, "dead");
    EXPECT_EQ(sfx().plays(), 1);
    EXPECT_TRUE(visible("boxdeadparticle"));
    EXPECT_TRUE(near(object("boxdeadparticle").transform().position(), {0.5f, 3, 0}));
    EXPECT_EQ(engine().time().timeScale, 0.f);
    EXPECT_TRUE(visible("Canvas/continuspanel"));

    // Dying again while the dialog waits changes nothing.
    engine().callMethod(object("playerbody"), "playerdead");
    frames(30, kStep);
    EXPECT_TRUE(exists("playerbody"));
    EXPECT_EQ(sfx().plays(), 1);
    // Game over writes this key at once, without waiting for its menu, so a missing key proves it
    // hasn't run at all.
    EXPECT_FALSE(store.has("gamepercent")) << "no game over";
    EXPECT_FALSE(visible("Canvas/gameover"));
    EXPECT_EQ(errors(), Strings{});
}

// Follows one box through its whole revive: jump, death, centring, countdown, protection and a
// second, final death. Each stage relies on the state left by the one before, so the order of the
// steps can't be changed.
TEST_F(BoxTest, ReviveCentresCountsDownOnRealTimeThenProtectsForTwoSeconds) {
    load("game", playScene({0.5f, 3, 0}));
    physics.nextRayHit = hitOn("right wall", {3.6f, 5, 0});
    // The tap makes the box dynamic and turns its line on; otherwise the later checks that the
    // revive undoes both would pass without it doing anything.
    tap();
    frames(3, kStep);
    touch("left wall", false);
    frames(1, kStep);
    ASSERT_TRUE(box().isplayerdead);
    ASSERT_EQ(engine().time().timeScale, 0.f);

    // The revive casts two rays in one call, so a single prepared hit won't do. The answer depends
    // on the ray's direction: a wall 1 away on the left and 3 away on the right.
    physics.answerRay = [this](const RayQuery& q) -> std::optional<RayHit> {
        if (q.direction.x < 0) return hitOn("left wall", q.origin + Vec3{-1, 0, 0}, 1);
        return hitOn("right wall", q.origin + Vec3{3, 0, 0}, 3);
    };
    const Vec3 before = boxPos();
    physics.rays.clear();
    const std::size_t mark = physics.calls.size();
    const std::size_t logMark = log.entries.size();
    box().reborn();

    // Both entries are there before any frame has run, so the start is logged inside reborn()
    // itself.
    EXPECT_EQ(debugSince(logMark), (Strings{kRule, "开始复活"}));
    ASSERT_EQ(physics.rays.size(), 2u);
    for (const RayQuery& q : physics.rays) {
        EXPECT_TRUE(near(q.origin, before));
        EXPECT_FLOAT_EQ(q.maxDistance, 20);
        EXPECT_EQ(q.layerMask, 1u << kWallLayer);
    }
    // Two unit directions along x multiply to -1 just when they are opposite, so the test accepts
    // either order of casting.
    EXPECT_EQ(physics.rays[0].direction.x * physics.rays[1].direction.x, -1.f) << "one ray each way along x";
    // The move is half of right minus left: (3 - 1) / 2 = 1, which leaves 2 on both sides.
    EXPECT_TRUE(near(boxPos(), before + Vec3{1, 0, 0})) << "halfway between walls 1 left and 3 right";
    EXPECT_EQ(velocityStopsSince(mark), 1);
    EXPECT_EQ(boxKind(), BodyKind::Kinematic);
    EXPECT_FALSE(line().enabled());
    EXPECT_TRUE(visible("Canvas/countdown"));

    // The countdown runs on real time while the game is still paused.
    runFor(2.95, 0.05);
    // 59 frames of 0.05 s make 2.95 s, so the three-second countdown ends on the next frame. The
    // time scale is still 0 here, and a countdown on game time would not advance.
    EXPECT_TRUE(box().ifcolliderthedoor);
    EXPECT_TRUE(visible("Canvas/countdown"));
    frames(1, 0.05);
    EXPECT_FALSE(box().ifcolliderthedoor);
    EXPECT_FALSE(box().isplayerdead);
    EXPECT_FALSE(visible("Canvas/countdown"));
    EXPECT_EQ(engine().time().timeScale, 1.f);
    EXPECT_TRUE(box().isprotect);

    // Two seconds of game time in which walls do not kill.
    touch("left wall", false);
    // 39 frames bring the protection to 1.95 s and the 40th ends it. The wall contact at the start
    // must leave the box alive throughout.
    runFor(1.95, 0.05);
    EXPECT_FALSE(box().isplayerdead);
    EXPECT_TRUE(box().isprotect);
    frames(1, 0.05);
    EXPECT_FALSE(box().isprotect);
    EXPECT_EQ(debugSince(logMark), (Strings{kRule, "开始复活", kRule, "复活成功"}));

    // Then a wall kills, and with the revive spent the game is over.
    touch("left wall", false);
    frames(1, kStep);
    // With the revive spent there is no dialog: the box is gone within the contact frame and the
    // percentage is stored straight away.
    EXPECT_FALSE(exists("playerbody"));
    EXPECT_TRUE(store.has("gamepercent"));
    EXPECT_EQ(sfx().clip, "dead");
    // Delays are float seconds, so a call due at 0.1 s may land a frame
    // after it at this frame rate: checked a frame either side.
    frames(4, kStep);
    EXPECT_FALSE(visible("Canvas/gameover")) << "0.08 s after the death";
    frames(2, kStep);
    EXPECT_TRUE(visible("Canvas/gameover")) << "0.12 s after the death";
    EXPECT_TRUE(visible("Canvas/addlifepanel"));
    frames(8, kStep);
    EXPECT_EQ(sfx().clip, "dead") << "0.28 s after the death";
    frames(2, kStep);
    // The second sound is due 0.3 s after the death: 14 frames are still before it and 16 are past
    // it.
    EXPECT_EQ(sfx().clip, "dead2") << "0.32 s after the death";
    EXPECT_EQ(errors(), Strings{});
}

// Everything except the menu happens inside truedead(): time runs again, the percentage is stored
// (20 of 50 is 40) and the box is removed, all before another frame.
TEST_F(BoxTest, DecliningTheReviveEndsTheGame) {
    load("game", playScene({0, 20, 0}));
    touch("left wall", false);
    frames(1, kStep);
    ASSERT_EQ(engine().time().timeScale, 0.f);

    const std::size_t logMark = log.entries.size();
    box().truedead();
    EXPECT_EQ(debugSince(logMark), (Strings{kRule, "用户没达成复活奖励，游戏结束"}));
    EXPECT_EQ(engine().time().timeScale, 1.f);
    EXPECT_EQ(store.getInt("gamepercent", -1), 40);
    EXPECT_FALSE(exists("playerbody"));
    frames(6, kStep);
    EXPECT_TRUE(visible("Canvas/gameover"));
    EXPECT_EQ(errors(), Strings{});
}

// Game over keeps the best coin count, which it reads from the box: the box
// must still be there when game over runs.
class CoinLevelGameOver : public BoxTest, public ::testing::WithParamInterface<bool> {};

// Two ways lead to game over, declining the revive or dying again after it. Each must raise the
// stored best from 3 to 7, which works only while the coin counter on the box can still be read.
TEST_P(CoinLevelGameOver, ReadsTheCoinCounterBeforeTheBoxGoes) {
    const bool declined = GetParam();
    store.setInt("bestcoinnumber", 3);
    load("level2", playScene());
    get<level_objects::coinmanager>("playerbody").coincount = 7;
    touch("left wall", false);
    frames(1, kStep);
    ASSERT_TRUE(box().isreborned);
    if (declined) {
        box().truedead();
    } else {
        box().reborn();
        // First the three-second countdown, then the two seconds of protection; a contact before
        // both are over would not kill the box.
        runFor(3, 0.05);
        runFor(2, 0.05);
        ASSERT_FALSE(box().isprotect);
        touch("left wall", false);
        frames(1, kStep);
    }
    EXPECT_FALSE(exists("playerbody"));
    EXPECT_EQ(store.getInt("bestcoinnumber", -1), 7);
    EXPECT_FALSE(services.scores.empty());
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Endings, CoinLevelGameOver, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Declined" : "SecondDeath"); });

// Centring against real walls: the box moves by half the difference of the
// distances to the walls left and right (a missing wall counts 0).
struct CentreCase {
    const char* name;
    std::optional<float> left, right;  // distance from the box to each wall's face
    // Half of right minus left: (3 - 1) / 2 = 1, with just the left wall (0 - 1) / 2 = -0.5, and
    // with none 0.
    float x;
};
void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

class RealWalls : public BoxTest {
protected:
    // The factory is replaced in the constructor, ahead of the test body, so the scene loaded
    // there runs on Bullet and rays meet real shapes instead of prepared answers.
    RealWalls() {
        physicsFactory = [] { return platform::makeBulletPhysicsWorld(); };
    }
};

class BoxCentring : public RealWalls, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(BoxCentring, MovesBetweenTheWallsItSees) {
    const CentreCase& c = GetParam();
    json scene = playScene({0, 3, 0});
    // Walls 0.5 thick, so a face at distance d has its centre at d + 0.25.
    objectIn(scene, "left wall")["position"] = {c.left ? -(*c.left + 0.25f) : -40.f, 0, 0};
    // A missing wall is put at 40, well outside the ray's reach of 20, so the box sees nothing on
    // that side. A right face at distance 3 puts the centre at 3.25.
    objectIn(scene, "right wall")["position"] = {c.right ? *c.right + 0.25f : 40.f, 0, 0};
    load("game", scene);
    box().reborn();
    // Read without running a frame, since reborn() moves the box directly. The tolerance allows
    // for the distances that the real ray test reports.
    EXPECT_NEAR(boxPos().x, c.x, 1e-3);
    EXPECT_FLOAT_EQ(boxPos().y, 3);
    EXPECT_TRUE(get<Rigidbody>("playerbody").isKinematic);
    EXPECT_EQ(get<Rigidbody>("playerbody").velocity(), (Vec3{}));
}

// The aim ray against the real right wall (its face at x 3.6): it meets the
// face where the line from the box through the aim point crosses it.
TEST_F(RealWalls, TapRayMeetsTheWallWhereTheAimCrossesIt) {
    load("game", playScene());
    tap();
    // By similar triangles: the line from the origin through {3.13, 2} reaches x 3.6 at y = 2 *
    // 3.6 / 3.13, about 2.3. The prepared hit for a box at the origin uses the same point.
    const Vec3 expected{3.6f, 2.f * 3.6f / 3.13f, 0};
    EXPECT_TRUE(near(box().targetpos, expected, 1e-3f));
    EXPECT_TRUE(near(box().direction2, expected.normalized(), 1e-4f));
    EXPECT_EQ(sfx().plays(), 1);
    EXPECT_FALSE(get<Rigidbody>("playerbody").isKinematic);
}

INSTANTIATE_TEST_SUITE_P(Walls, BoxCentring,
                         ::testing::Values(CentreCase{"NearerOnTheLeft", 1.f, 3.f, 1.f},
                                           CentreCase{"OnlyOnTheLeft", 1.f, std::nullopt, -0.5f},
                                           CentreCase{"None", std::nullopt, std::nullopt, 0.f}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace enginetest
