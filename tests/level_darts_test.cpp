// Darts: launch points fire pooled darts toward the centre line every four
// seconds of game time, darts fly ten seconds and go back to the pool, and
// the box can take ten hits, the tenth being its death.
#include "level_objects/darts.h"
#include "platform/core/object_pool.h"
#include "progress/stored_keys.h"
#include "support/play_fixture.h"

namespace enginetest {
namespace {

using level_objects::dartmove;
using level_objects::dratmanager;
using LaunchPoint = level_objects::spawn;  // the fixture has a spawn() of its own
using Strings = std::vector<std::string>;

// In the half-second frames used by most steps here, a dart moves 1.5 units.
constexpr float kSpeed = 3;

// Darts reach a test in two ways: a launch point fires one after its timer is set, or the test
// takes one straight from the pool. Hits are queued as contacts, not left to the flight path. Load
// through loadDarts() so that the clock and the launch timers start from known values.
class Darts : public PlayFixture {
protected:
    // The dart level: launch points at the given x (named launch0..), a pool
    // of `capacity` darts that may not grow, the counter on the box.
    json dartLevel(std::vector<float> launchXs, int capacity = 4) {
        json scene = playScene();
        auto& objects = scene["objects"];
        // The play scene brings a dart of its own, which flying() would count along with the
        // pool's darts.
        objects.erase(std::find_if(objects.begin(), objects.end(), [](const json& o) { return o["name"] == "dart"; }));
        // This reference points into the objects array. Finish with it before the pushes to that
        // array below, which can move its elements.
        json& box = objectIn(scene, "playerbody");
        box["components"].push_back({{"type", "AudioSource"}, {"clip", "darthit"}});
        box["components"].push_back({{"type", "dratmanager"}});
        objectIn(scene, "Canvas")["children"].push_back(textNode("dratcount"));
        objects.push_back(node(
            "pool", {{{"type", "ObjectPool"}, {"items", {{{"template", "template:dart"}, {"capacity", capacity}}}}}}));
        for (std::size_t i = 0; i < launchXs.size(); ++i) {
            // The names must run from 0 without a gap, because launchers() stops counting at the
            // first missing one.
            json launch = node("launch" + std::to_string(i), {{{"type", "spawn"}}});
            launch["position"] = {launchXs[i], 6, 0};
            objects.push_back(launch);
        }
        json dart = node("dart", {{{"type", "BoxCollider"}, {"size", {0.6, 0.15, 0.15}}},
                                  {{"type", "dartmove"}, {"speed", kSpeed}}});
        dart["tag"] = "dart";
        scene["templates"] = {dart};
        return scene;
    }
    void loadDarts(std::vector<float> launchXs, int capacity = 4) {
        load("level1", dartLevel(std::move(launchXs), capacity));
        // Whole half seconds from here on, so the float clock stays exact:
        // the scene's first frame was 0.02 s.
        frames(1, 0.48);
        // The frames so far have already run the timers, so they are cleared to let tests count
        // from zero.
        for (std::size_t i = 0; i < launchers(); ++i) launcher(i).timepadding = 0;
    }
    std::size_t launchers() {
        std::size_t n = 0;
        while (world().findByPath("launch" + std::to_string(n))) ++n;
        return n;
    }
    LaunchPoint& launcher(std::size_t i) { return get<LaunchPoint>("launch" + std::to_string(i)); }
    ObjectPool& pool() { return get<ObjectPool>("pool"); }
    // The pool's darts that are out flying.
    std::vector<GameObject*> flying() {
        std::vector<GameObject*> out;
        // Darts in the pool are inactive, so an active root object named "dart" is one in flight.
        for (const ObjectId id : world().roots())
            if (GameObject* o = world().object(id); o && o->name() == "dart" && o->activeSelf()) out.push_back(o);
        return out;
    }
    // The launch point fires in the next frame.
    void fire(std::size_t i, double frame = 0.5) {
        // The timer at exactly the interval does not fire yet; the time of the next frame takes it
        // over, for example 4 + 0.5 = 4.5. The frame must therefore be longer than zero.
        launcher(i).timepadding = LaunchPoint::kInterval;
        frames(1, frame);
    }
    void hitBy(GameObject& dart) {
        // The collider is looked up by path, and the pool's darts share one name, so tests that
        // use this keep a pool of one. The last argument is false because a dart is solid, not a
        // trigger.
        queueContact(colliderOf("playerbody"), get<BoxCollider>(dart.path()), ContactEvent::Phase::Begin, false);
        frames(1, 0.5);
    }
    // Parks every launch point far from its next launch.
    void holdFire() {
        // It would take more than 1004 s of game time to fire from here, far beyond what these
        // tests run.
        for (std::size_t i = 0; i < launchers(); ++i) launcher(i).timepadding = -1000;
    }
    dratmanager& counter() { return get<dratmanager>("playerbody"); }
    std::string shown() { return get<Text>("Canvas/dratcount").text; }
    AudioSource& hitSound() { return get<AudioSource>("playerbody"); }
};

// --- launching ----------------------------------------------------------------------

struct IntervalCase {
    const char* name;
    double frame;
    int framesToLaunch;  // the first frame whose total exceeds 4 s
};
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

// The frame lengths are sums of powers of two, so the timer adds them without rounding. Eight
// halves make exactly 4 s, which is not enough, and the ninth gives 4.5. Five frames of 0.75 make
// 3.75 and the sixth gives 4.5.
class LaunchInterval : public Darts, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(LaunchInterval, FiresOnTheFirstFrameAboveFourSecondsAndStartsAgainFromZero) {
    const IntervalCase& c = GetParam();
    loadDarts({2});
    // The second round shows that the rest is dropped. If the 0.5 s over were kept, half-second
    // frames would launch again after eight frames instead of nine. The first dart is then 4.5 s
    // into its flight, so it still counts as flying.
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        frames(c.framesToLaunch - 1, c.frame);
        EXPECT_EQ(flying().size(), static_cast<std::size_t>(launch - 1)) << "not at or below 4 s";
        frames(1, c.frame);
        ASSERT_EQ(flying().size(), static_cast<std::size_t>(launch));
        EXPECT_EQ(launcher(0).timepadding, 0.f) << "the time over 4 s is dropped";
    }
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Frames, LaunchInterval,
                         ::testing::Values(IntervalCase{"ExactlyFourAfterEightHalves", 0.5, 9},
                                           IntervalCase{"OverByAHalfAfterSix", 0.75, 6}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Darts, ADartLeavesFromTheLaunchPointUnturned) {
    loadDarts({2.5f});
    // The launch point is turned so that a dart copying its rotation would be noticed.
    object("launch0").transform().setRotation(Quat::fromEulerDegrees({0, 0, 45}));
    fire(0);
    const auto out = flying();
    ASSERT_EQ(out.size(), 1u);
    // An exact match works because a new dart does not move in the frame that launches it.
    EXPECT_EQ(out[0]->transform().position(), (Vec3{2.5f, 6, 0}));
    EXPECT_EQ(out[0]->transform().rotation(), Quat{});
}

TEST_F(Darts, AnEmptyPoolSkipsTheLaunchAndTheNextComesFourSecondsLater) {
    // With room for one dart, the second launch finds the pool empty while the first is still out.
    loadDarts({2}, 1);
    fire(0);
    ASSERT_EQ(flying().size(), 1u);
    GameObject* only = flying()[0];
    fire(0);
    EXPECT_EQ(flying().size(), 1u);
    EXPECT_EQ(launcher(0).timepadding, 0.f) << "reset although nothing was launched";
    // The dart is free again at once, yet the launch point has to wait out its interval: eight
    // halves reach 4 s and the ninth frame fires.
    pool().release(*only);
    frames(8, 0.5);
    EXPECT_TRUE(flying().empty());
    frames(1, 0.5);
    EXPECT_EQ(flying().size(), 1u);
    // An empty pool is a normal state and reports no error.
    EXPECT_EQ(errors(), Strings{});
}

// --- flight -------------------------------------------------------------------------

struct SideCase {
    const char* name;
    float x;
    float sign;  // of the flight along x
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

class DartSide : public Darts, public ::testing::WithParamInterface<SideCase> {};

TEST_P(DartSide, FliesTowardTheCentreLineFromItsSide) {
    const SideCase& c = GetParam();
    loadDarts({c.x});
    fire(0);
    GameObject& dart = *flying().at(0);
    frames(1, 0.5);  // its first frame: the side is read, then it moves
    // From x = 2 flying left, the dart is at 2 - 1.5 = 0.5.
    EXPECT_TRUE(near(dart.transform().position(), {c.x + c.sign * kSpeed * 0.5f, 6, 0}));
    frames(1, 0.25);
    // The same dart is now at 2 - 2.25 = -0.25. It has crossed the centre line without turning
    // back, so the side is not read again in flight.
    EXPECT_TRUE(near(dart.transform().position(), {c.x + c.sign * kSpeed * 0.75f, 6, 0}));
    // True means flying left. A start at x = 0 gives false and flies right.
    EXPECT_EQ(dart.getComponent<dartmove>()->direction, c.sign < 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, DartSide,
                         ::testing::Values(SideCase{"RightFliesLeft", 2, -1}, SideCase{"LeftFliesRight", -2, 1},
                                           SideCase{"CentreFliesRight", 0, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Darts, AReusedDartKeepsTheDirectionOfItsFirstFlight) {
    loadDarts({2, -2}, 1);
    // Both launch points are parked first, so the single dart leaves just when fire() asks for it.
    holdFire();
    fire(0);
    GameObject& dart = *flying().at(0);
    frames(1, 0.5);
    // The first flight must really have gone left, or the check on the reused dart would prove
    // nothing.
    ASSERT_LT(dart.transform().position().x, 2.f);
    pool().release(dart);

    // A dart that has flown before moves in the frame it is taken, after the
    // launch point that took it.
    fire(1);
    ASSERT_EQ(flying().size(), 1u);
    EXPECT_EQ(flying()[0], &dart) << "the pool's one dart again";
    // It goes from -2 to -3.5. A dart reading its side afresh would fly right, to -0.5.
    EXPECT_TRUE(near(dart.transform().position(), {-2 - kSpeed * 0.5f, 6, 0})) << "still flies left";
    frames(1, 0.5);
    EXPECT_TRUE(near(dart.transform().position(), {-2 - kSpeed * 1.0f, 6, 0}));
}

TEST_F(Darts, ADartGoesBackToThePoolAfterTenSecondsAndFliesAFreshTenWhenTakenAgain) {
    loadDarts({2}, 1);
    holdFire();
    // Taking the dart by hand fixes the start of its age, so the frames below count from zero.
    GameObject* dart = pool().take("dart", {2, 6, 0}, {});
    ASSERT_NE(dart, nullptr);
    for (int flight = 1; flight <= 2; ++flight) {
        SCOPED_TRACE(flight);
        // Twenty halves make exactly 10 s, which is still within the flight; one more frame makes
        // 10.5 and sends it back.
        frames(20, 0.5);
        EXPECT_TRUE(dart->activeSelf()) << "10 s is not over 10 s";
        frames(1, 0.5);
        EXPECT_FALSE(dart->activeSelf());
        // This take starts the second flight. If the age were not reset, the dart would go back in
        // the next frame instead of after 21.
        EXPECT_EQ(pool().take("dart", {2, 6, 0}, {}), dart);
    }
    EXPECT_EQ(errors(), Strings{});
}

TEST_F(Darts, AtTimeScaleZeroDartsHangAndLaunchPointsWait) {
    loadDarts({2, -2});
    holdFire();
    fire(0);
    GameObject& dart = *flying().at(0);
    frames(1, 0.5);
    const Vec3 at = dart.transform().position();
    // One half-second frame is enough to fire from here, 3.9 + 0.5 = 4.4, so a timer that ran
    // during the pause would show at once.
    launcher(1).timepadding = 3.9f;

    // Game time stands still from here while the frames go on in real time.
    engine().time().timeScale = 0;
    frames(100, 0.5);
    EXPECT_EQ(dart.transform().position(), at);
    EXPECT_TRUE(dart.activeSelf()) << "50 s of real time do not age it";
    EXPECT_EQ(launcher(1).timepadding, 3.9f);
    EXPECT_EQ(flying().size(), 1u);

    engine().time().timeScale = 1;
    frames(1, 0.5);
    EXPECT_TRUE(near(dart.transform().position(), at - Vec3{kSpeed * 0.5f, 0, 0}));
    EXPECT_EQ(flying().size(), 2u) << "the left launch point goes on from 3.9 s";
}

// --- hits -----------------------------------------------------------------------------

TEST_F(Darts, TheCounterStartsAtTenShownAndStored) {
    // A count left over from an earlier run must be replaced by 10, not continued.
    store.setInt("darthit", 3);
    loadDarts({});
    EXPECT_EQ(counter().hitcount, 10);
    EXPECT_EQ(shown(), "10/10");
    EXPECT_EQ(store.getInt("darthit", -1), 10);
    EXPECT_EQ(hitSound().plays(), 0);
}

TEST_F(Darts, TenHitsCountDownAndTheTenthKillsThenEveryHitStoresOneLess) {
    // With a pool of one, the next take succeeds only if the last hit returned the dart.
    loadDarts({}, 1);
    // Two hits past the death show that counting goes on: the twelfth stores 10 - 12 = -2 while
    // the label stays at "0/10".
    for (int hit = 1; hit <= 12; ++hit) {
        SCOPED_TRACE(hit);
        if (hit == 11) {
            EXPECT_EQ(engine().time().timeScale, 0.f) << "the tenth hit offered the revive";
            // Closed without an answer: play goes on around the dead box.
            engine().callMethod(object("LifeManager"), "continusDialogclose");
        }
        // The position does not matter, because the hit is queued by hand.
        GameObject* dart = pool().take("dart", {0, 0, 0}, {});
        ASSERT_NE(dart, nullptr) << "the hit gave the dart back";
        hitBy(*dart);
        const int left = 10 - hit;
        EXPECT_EQ(counter().hitcount, left);
        // The fallback is 99 because -1 is a real value here, stored by the eleventh hit.
        EXPECT_EQ(store.getInt("darthit", 99), left);
        EXPECT_EQ(shown(), std::to_string(std::max(left, 0)) + "/10");
        EXPECT_EQ(hitSound().plays(), hit);
        EXPECT_FALSE(dart->activeSelf());
        EXPECT_EQ(box().isplayerdead, hit >= 10) << "darts alone kill, and only the tenth";
        // The dead box stays in the scene, since the revive offer was closed and not used up.
        EXPECT_TRUE(exists("playerbody"));
    }
    EXPECT_EQ(errors(), Strings{});
}

TEST_F(Darts, ABoxRevivedAfterItsTenthHitDiesAtTheNextOne) {
    loadDarts({}, 1);
    // The take is used without a null check, which holds because the hit before it has put the
    // dart back.
    for (int hit = 1; hit <= 10; ++hit) hitBy(*pool().take("dart", {0, 0, 0}, {}));
    ASSERT_TRUE(box().isplayerdead);
    // The tenth hit stopped game time with the revive offer, so it is closed before the box is
    // revived.
    engine().callMethod(object("LifeManager"), "continusDialogclose");
    box().reborn();
    // Seven halves make 3.5 s, just past the countdown.
    frames(7, 0.5);  // the 3 s countdown on real time
    ASSERT_FALSE(box().isplayerdead);
    ASSERT_TRUE(box().isprotect) << "protection does not cover darts";

    hitBy(*pool().take("dart", {0, 0, 0}, {}));
    // Reviving does not refill the counter: it stood at 0, so this hit takes it to -1 and kills
    // again.
    EXPECT_EQ(store.getInt("darthit", 99), -1);
    EXPECT_FALSE(exists("playerbody")) << "the revive was spent: the game is over";
    // The end of the game stores the progress under the name of the loaded scene.
    EXPECT_TRUE(store.has("level1percent"));
}

TEST_F(Darts, OtherCollisionsAreNotDartHits) {
    loadDarts({});
    box().isprotect = true;  // the wall does not kill meanwhile
    touch("left wall", false);
    frames(1, 0.5);
    EXPECT_EQ(counter().hitcount, 10);
    EXPECT_EQ(shown(), "10/10");
    EXPECT_EQ(hitSound().plays(), 0);
    EXPECT_EQ(errors(), Strings{});
}

}  // namespace
}  // namespace enginetest
