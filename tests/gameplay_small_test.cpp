// The small pieces of a play scene: the sound effects through one source,
// the singleton lookup, the following cameras, the revive countdown and the
// level clock.
#include "gameplay/camera_control.h"
#include "gameplay/count_down.h"
#include "gameplay/number_text.h"
#include "gameplay/singleton.h"
#include "gameplay/time_count_manager.h"
#include "platform/core/number_format.h"
#include "support/play_fixture.h"

namespace enginetest {
namespace {

using gameplay::SoundManger;
using Strings = std::vector<std::string>;

// --- sounds ------------------------------------------------------------------------

class Sounds : public PlayFixture {
protected:
    // Each test gets a new fixture and so a newly loaded scene, which is why the tests can state
    // `plays()` as a total from zero.
    void SetUp() override { load("game", playScene()); }
    SoundManger& sounds() { return get<SoundManger>("soundmanager"); }
};

// Both effects go through the one source, so the second call replaces the clip and volume of the
// first while the play count runs on to 2.
TEST_F(Sounds, JumpsStartTheirClipAndSetTheirVolume) {
    sounds().PlayColliderSound();
    EXPECT_EQ(sfx().clip, "jump");
    EXPECT_TRUE(sfx().isPlaying());
    EXPECT_FLOAT_EQ(sfx().volume, 0.7f);
    sounds().jumpcollider();
    EXPECT_EQ(sfx().clip, "spring");
    EXPECT_FLOAT_EQ(sfx().volume, 0.8f);
    EXPECT_EQ(sfx().plays(), 2);
}

struct CoinVolumeCase {
    const char* name;
    // A pointer to the member function that plays the earlier effect; null leaves the source as
    // the scene loaded it.
    void (SoundManger::*before)();  // nothing: no effect yet
    float volume;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const CoinVolumeCase& c, std::ostream* os) { *os << c.name; }

class CoinVolume : public Sounds, public ::testing::WithParamInterface<CoinVolumeCase> {};

// The coin sound sets its clip but no volume of its own. With no earlier effect the source is
// still at 0.5; after `PlayColliderSound` it stays at 0.7 and after `jumpcollider` at 0.8. Giving
// the coin a fixed volume would break at least two of the three cases.
TEST_P(CoinVolume, CoinPlaysAtTheVolumeTheLastEffectLeft) {
    const CoinVolumeCase& c = GetParam();
    if (c.before) (sounds().*c.before)();
    sounds().coincollider();
    EXPECT_EQ(sfx().clip, "coin");
    EXPECT_FLOAT_EQ(sfx().volume, c.volume);
}

INSTANTIATE_TEST_SUITE_P(Histories, CoinVolume,
                         ::testing::Values(CoinVolumeCase{"FirstEffect", nullptr, 0.5f},
                                           CoinVolumeCase{"AfterAJump", &SoundManger::PlayColliderSound, 0.7f},
                                           CoinVolumeCase{"AfterASpring", &SoundManger::jumpcollider, 0.8f}),
                         [](const auto& p) { return std::string(p.param.name); });

// The second coin comes one frame after the first. It has to count as another play rather than be
// dropped because the same clip is already set.
TEST_F(Sounds, CoinsInConsecutiveFramesRestartTheSound) {
    sounds().coincollider();
    frames(1, kStep);
    sounds().coincollider();
    EXPECT_EQ(sfx().plays(), 2);
    EXPECT_TRUE(sfx().isPlaying());
}

// Both calls are made in the same frame, yet the source must keep "dead" with a single play until
// the delay has run out. Fourteen steps fall just short of it and sixteen are just past it, so the
// exact frame of the switch is left open.
TEST_F(Sounds, SecondDeathSoundFollowsThreeTenthsLater) {
    sounds().PlayerDeadSound();
    sounds().PlayerDeadSound2();
    EXPECT_EQ(sfx().clip, "dead");
    // Delays are float seconds: checked a frame either side of 0.3 s.
    frames(14, kStep);
    EXPECT_EQ(sfx().clip, "dead");
    EXPECT_EQ(sfx().plays(), 1);
    frames(2, kStep);
    EXPECT_EQ(sfx().clip, "dead2");
    EXPECT_EQ(sfx().plays(), 2);
}

// --- the singleton ------------------------------------------------------------------

class SingletonLookup : public PlayFixture {
protected:
    // Counts root objects only, so an object of that name under a parent is not included. The
    // tests use it to tell a reused object from a second one made beside it.
    int rootsNamed(const std::string& name) {
        int n = 0;
        for (const ObjectId id : world().roots())
            if (GameObject* o = world().object(id); o && o->name() == name) ++n;
        return n;
    }
};

// The first lookup creates the object and the second must return the very same component. The root
// count would show a duplicate even if the returned address happened to match.
TEST_F(SingletonLookup, MakesAnObjectNamedLikeTheTypeWhenThereIsNone) {
    SoundManger& first = SoundManger::Instance(world());
    EXPECT_EQ(first.gameObject().name(), "SoundManger");
    EXPECT_TRUE(first.isLive());
    EXPECT_EQ(&SoundManger::Instance(world()), &first);
    EXPECT_EQ(rootsNamed("SoundManger"), 1);
}

// The object exists but has no component yet. The lookup has to attach one to it, not create
// another object with the same name.
TEST_F(SingletonLookup, AddsTheComponentToAnObjectNamedLikeTheType) {
    GameObject& holder = world().createObject("SoundManger");
    SoundManger& s = SoundManger::Instance(world());
    EXPECT_EQ(&s.gameObject(), &holder);
    EXPECT_EQ(holder.getComponent<SoundManger>(), &s);
    EXPECT_EQ(rootsNamed("SoundManger"), 1);
}

// The holder's name differs from the type's in case, so a lookup by name alone would miss it. The
// component itself has to be found, and the count of 0 proves that no object named after the type
// was made on the way.
TEST_F(SingletonLookup, FindsALiveOneWhereverItIs) {
    GameObject& sounds = world().createObject("soundmanager");
    SoundManger& placed = world().addComponent<SoundManger>(sounds);
    EXPECT_EQ(&SoundManger::Instance(world()), &placed);
    EXPECT_EQ(rootsNamed("SoundManger"), 0);
}

// A frame runs after the destroy, before the second lookup. `first` must not be used from there
// on. The two addresses are not compared, since the new component may be given the old one's
// memory; liveness and the root count of 1 are checked instead.
TEST_F(SingletonLookup, NeverHandsOutOneThatIsGone) {
    SoundManger& first = SoundManger::Instance(world());
    engine().destroy(first.gameObject());
    frames(1);
    SoundManger& second = SoundManger::Instance(world());
    EXPECT_TRUE(second.isLive());
    EXPECT_EQ(rootsNamed("SoundManger"), 1);
}

// The next engine's world (often at the same address as the last one) fills
// its slots afresh: a handle kept from the old world would name whatever the
// new scene put in the old instance's slot.
TEST_F(SingletonLookup, ANewWorldGetsItsOwnInstance) {
    // The id is copied out by value because the reference that `Instance` returned does not
    // outlive `shutdown()`.
    const ComponentId old = SoundManger::Instance(world()).id();  // the first slot of an empty world
    shutdown();
    load("game", playScene());
    SoundManger& fresh = SoundManger::Instance(world());
    // The type name is checked first: a stale handle would lead to some other component in the
    // same slot, which the reference's static type would not reveal.
    EXPECT_EQ(fresh.type().name, "SoundManger");
    EXPECT_EQ(&fresh, object("soundmanager").getComponent<SoundManger>()) << "the scene's own";
    EXPECT_NE(fresh.id(), old);
}

// A singleton type of the test's own, so its protected parenting can be called.
class Parented : public gameplay::Singleton<Parented> {
public:
    using Singleton::SetParent;
};

class SingletonParent : public SingletonLookup {
protected:
    // Registers the type in the constructor, which GoogleTest runs before `SetUp`, so the type is
    // known before a test body adds the component.
    SingletonParent() { registry.add<Parented>("Parented"); }
    Parented& on(GameObject& o) { return world().addComponent<Parented>(o); }
};

// The root count is taken after `child` has moved under `holder`, so a difference can only come
// from `SetParent`. Without a name it must neither detach the child nor create an object.
TEST_F(SingletonParent, WithNoNameChangesNothing) {
    GameObject& child = world().createObject("child");
    GameObject& holder = world().createObject("holder");
    child.setParent(&holder);
    const std::size_t roots = world().roots().size();
    on(child).SetParent(std::nullopt);
    EXPECT_EQ(child.parent(), &holder);
    EXPECT_EQ(world().roots().size(), roots);
}

// The first call finds no "Managers" and creates it as a root; the second call, from an unrelated
// object, must find that same one. A parent made on each call would give a root count of 2 and two
// different parents.
TEST_F(SingletonParent, MakesAMissingParentOnceAndParentsUnderIt) {
    GameObject& child = world().createObject("child");
    on(child).SetParent("Managers");
    ASSERT_NE(child.parent(), nullptr);
    EXPECT_EQ(child.path(), "Managers/child");
    EXPECT_EQ(rootsNamed("Managers"), 1);
    // An existing object of that name is used, not a second one made.
    GameObject& other = world().createObject("other");
    on(other).SetParent("Managers");
    EXPECT_EQ(other.parent(), child.parent());
    EXPECT_EQ(rootsNamed("Managers"), 1);
}

// --- cameras ------------------------------------------------------------------------

struct CameraCase {
    const char* name;
    const char* type;
    // The scene's name is part of the case because the offset depends on it as well as on the
    // camera type.
    const char* scene;
    float offset;  // above the box (below when negative)
};
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class CameraTest : public PlayFixture {
protected:
    // The camera first, so a box moved in an update shows whether the camera
    // waited for the updates.
    void loadCamera(const std::string& type, const std::string& scene, float lerpTime) {
        json camera = node("Main Camera", {{{"type", "Camera"}}, {{"type", type}, {"lerpTime", lerpTime}}});
        // The camera's x differs from the box's x of 0, so a camera that followed sideways as well
        // as in height would be noticed.
        camera["position"] = {1, 0, -10};
        json player = node("playerbody", {{{"type", "Recorder"}}});
        player["tag"] = "Player";
        player["position"] = {0, 5, 0};
        scenes.add(scene, json{{"objects", {camera, player}}}.dump());
        // The fatal assertion needs a function returning void, so this helper hands nothing back
        // and the tests fetch the objects by name.
        ASSERT_TRUE(engine().loadSceneNow(scene)) << ::testing::PrintToString(errors());
    }
    Vec3 cameraPos() { return object("Main Camera").transform().position(); }
    // One easing step of the camera from `from`.
    static float eased(float from, float target, float t) { return from + (target - from) * t; }
};

class CameraEase : public CameraTest, public ::testing::WithParamInterface<CameraCase> {};

// Worked for "Climbing": the first frame has weight 1/60 * 3 = 0.05, so y goes from 0 to 0.05 *
// 7.9 = 0.395. In the second frame the smoothed time is 0.025 and the weight 0.075, and the box is
// at 8, so y becomes 0.395 + 0.075 * (10.9 - 0.395), about 1.183. Following the box's old height
// would give about 0.958 and using the raw frame time about 1.446, both far outside the tolerance.
TEST_P(CameraEase, EasesTowardTheBoxHeightBySmoothedFrameTimeAfterTheUpdates) {
    const CameraCase& c = GetParam();
    loadCamera(c.type, c.scene, 3);
    engine().frame(1.0 / 60);
    const float y1 = eased(0, 5 + c.offset, static_cast<float>(1.0 / 60) * 3);
    EXPECT_NEAR(cameraPos().y, y1, 1e-5);

    // The box climbs during the next frame's update; that frame is twice as
    // long, and the camera eases by the mean of the two frame times.
    get<Recorder>("playerbody").hook = [](Recorder& r, std::string_view what) {
        // The hook is told which callback is running, so the move is tied to the update and
        // nothing else.
        if (what == "update") r.transform().setPosition({0, 8, 0});
    };
    engine().frame(1.0 / 30);
    const float smooth = (static_cast<float>(1.0 / 60) + static_cast<float>(1.0 / 30)) / 2;
    EXPECT_NEAR(cameraPos().y, eased(y1, 8 + c.offset, smooth * 3), 1e-5);
    // Only the height is eased; x and z keep the values the scene gave them.
    EXPECT_FLOAT_EQ(cameraPos().x, 1);
    EXPECT_FLOAT_EQ(cameraPos().z, -10);
}

// The same "cameracontrol" sits 2.9 above the box in "game" and 2.55 below it in "level3", where
// both types share one offset. A change to either the type's or the scene's rule therefore shows
// in a separate case.
INSTANTIATE_TEST_SUITE_P(Kinds, CameraEase,
                         ::testing::Values(CameraCase{"Climbing", "cameracontrol", "game", 2.9f},
                                           CameraCase{"ClimbingClose", "cameracontrol2", "level1", 1.0f},
                                           CameraCase{"Descending", "cameracontrol", "level3", -2.55f},
                                           CameraCase{"DescendingClose", "cameracontrol2", "level3", -2.55f}),
                         [](const auto& p) { return std::string(p.param.name); });

// A `lerpTime` of 0 makes every weight 0, so the camera stays where it was placed. With 1000 the
// weight is far above 1 (about 16.7 for a frame of 1/60 s) and has to be capped: the camera lands
// exactly on 5 + 2.9, where an uncapped step would overshoot.
TEST_F(CameraTest, ZeroLerpTimeNeverMovesAndALargeOneSnaps) {
    loadCamera("cameracontrol", "game", 0);
    frames(10);
    EXPECT_EQ(cameraPos(), (Vec3{1, 0, -10}));

    // The first engine is shut down so that the second part begins from a freshly placed camera.
    shutdown();
    loadCamera("cameracontrol", "level1", 1000);
    frames(1);
    EXPECT_EQ(cameraPos(), (Vec3{1, 5 + 2.9f, -10}));
}

// Three frames leave the camera still on its way to the box, so a camera that kept chasing the
// last known height would move during the next ten. The empty error list shows that losing the
// target is handled quietly.
TEST_F(CameraTest, StaysWhereItIsOnceTheBoxIsGone) {
    loadCamera("cameracontrol2", "game", 3);
    frames(3);
    const Vec3 before = cameraPos();
    engine().destroy(object("playerbody"));
    frames(10);
    EXPECT_EQ(cameraPos(), before);
    EXPECT_EQ(errors(), Strings{});
}

// --- the revive countdown ----------------------------------------------------------------

class Countdown : public PlayFixture, public ::testing::WithParamInterface<float> {};

// Runs at time scale 1 and at 0. In the paused run scaled time never advances, so the digits can
// only change if the delays count real time.
TEST_P(Countdown, ShowsThreeTwoOneOnRealTimeOneAtATime) {
    load("game", playScene());
    engine().time().timeScale = GetParam();
    // Activating the object is what starts the countdown, so the time scale has to be in place by
    // then.
    object("Canvas/countdown").setActive(true);
    // Joins the visible digits in a fixed order, so one string tells both which digits are shown
    // and whether more than one is.
    auto shown = [&] {
        return std::string(visible("Canvas/countdown/num3") ? "3" : "") +
               (visible("Canvas/countdown/num2") ? "2" : "") + (visible("Canvas/countdown/num1") ? "1" : "");
    };
    // (real seconds since shown, digits visible); delays are float seconds,
    // so each step is checked 0.05 s either side.
    const std::vector<std::pair<int, std::string>> steps{{1, "321"}, {3, "3"},  {21, "3"}, {23, "2"},
                                                         {41, "2"},  {43, "1"}, {80, "1"}};
    int done = 0;
    for (const auto& [at, digits] : steps) {
        // The table holds total frame counts, so only the difference is run: going from 3 to 21
        // runs 18 frames of 0.05 s and checks at 1.05 s. All three digits are still visible at
        // 0.05 s, "3" gives way to "2" between 1.05 and 1.15 s, and "1" comes between 2.05 and
        // 2.15 s and is still there at 4 s.
        frames(at - done, 0.05);
        done = at;
        EXPECT_EQ(shown(), digits) << "after " << at * 0.05 << " s";
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the float is turned
// into a word.
INSTANTIATE_TEST_SUITE_P(TimeScales, Countdown, ::testing::Values(1.f, 0.f),
                         [](const auto& p) { return std::string(p.param == 0 ? "Paused" : "Running"); });

// --- the level clock --------------------------------------------------------------------

class LevelClock : public PlayFixture {
protected:
    void SetUp() override {
        // The probe comes first, so its update sees the clock's text between
        // the clock's start and the clock's first update.
        json timecount = node("timecount", {{{"type", "Text"}, {"text", "old"}}});
        scenes.add("level4", json{{"objects",
                                   {node("probe", {{{"type", "Recorder"}}}), timecount,
                                    node("clock", {{{"type", "timecountmanager"}}})}}}
                                 .dump());
        ASSERT_TRUE(engine().loadSceneNow("level4"));
        // The appended "|" makes the record non-empty even when the clock's text is empty. Without
        // it the `empty()` test would pass again on the next update and a later text would be
        // taken for the first one.
        get<Recorder>("probe").hook = [this](Recorder&, std::string_view what) {
            if (what == "update" && seenAtStart.empty()) seenAtStart = text() + "|";
        };
    }
    std::string text() { return get<Text>("timecount").text; }
    gameplay::timecountmanager& clock() { return get<gameplay::timecountmanager>("clock"); }
    std::string seenAtStart;
};

// The expected sums are 0.46 + 7 = 7.46 s, shown as 7.5, then 2 s at half speed, which add 1 and
// give 8.46 s, shown as 8.5. The three seconds at scale 0 add nothing.
TEST_F(LevelClock, ShowsScaledPlayTimeToATenthUntilStoppedAndStored) {
    frames(1, 0.46);
    EXPECT_EQ(seenAtStart, "|") << "cleared at the start";
    frames(7, 1.0);
    EXPECT_EQ(text(), "7.5") << "7.46 s";

    engine().time().timeScale = 0.5f;
    frames(2, 1.0);
    engine().time().timeScale = 0;
    frames(3, 1.0);
    EXPECT_EQ(text(), "8.5") << "scaled time only";

    engine().time().timeScale = 1;
    clock().stopcount();
    const float stopped = clock().timecount;
    EXPECT_NEAR(stopped, 8.46f, 1e-4);
    // The default of -1 can't be mistaken for a time, so a key that was never written fails here.
    EXPECT_EQ(store.getFloat("timecount", -1), stopped) << "the full value, not the tenths shown";
    // Five more seconds at normal speed would carry a running clock past 13 s; after `stopcount`
    // neither the text nor the count may change.
    frames(5, 1.0);
    EXPECT_EQ(text(), "8.5");
    EXPECT_EQ(clock().timecount, stopped);
}

struct TenthsCase {
    float seconds;
    char separator;
    const char* shown;
};

// 0.25 is an exact tie and goes up to 0.3, where rounding to even would give 0.2. 2.35f is stored
// slightly below 2.35 and still has to show 2.4, so rounding the exact binary value is not enough.
// 9.95 and 99.96 carry into a new digit, and 1234.5 shows that thousands are not grouped.
TEST(LevelClockText, TenthsRoundHalfAwayFromZeroWithTheDeviceSeparator) {
    const TenthsCase cases[] = {
        {0.25f, '.', "0.3"},      {7.46f, '.', "7.5"},  {12.3f, '.', "12.3"},   {0.25f, ',', "0,3"},
        {7.46f, ',', "7,5"},      {12.3f, ',', "12,3"}, {0, '.', "0.0"},        {0.04f, '.', "0.0"},
        {0.05f, '.', "0.1"},      {9.95f, '.', "10.0"}, {99.96f, '.', "100.0"}, {7, '.', "7.0"},
        {1234.5f, '.', "1234.5"}, {0.15f, '.', "0.2"},  {2.35f, '.', "2.4"},
    };
    // One text component serves all the cases, so each call has to replace what the previous one
    // wrote.
    platform::Text text;
    for (const TenthsCase& c : cases) {
        gameplay::showTenths(text, c.seconds, c.separator);
        EXPECT_EQ(text.text, c.shown) << c.seconds;
    }
}

// A numbers facet of our own stands in for a comma locale, which the
// machine need not have installed.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(LevelClockText, TheSeparatorComesFromTheLocaleNotTheGlobalOne) {
    // The locale takes ownership of the facet and deletes it, so the bare `new` needs no matching
    // delete.
    const std::locale comma(std::locale::classic(), new CommaNumbers);
    EXPECT_EQ(platform::decimalSeparator(comma), ',');
    EXPECT_EQ(platform::decimalSeparator(std::locale::classic()), '.');
    // A default-constructed locale is a copy of the current global one, taken before the call. The
    // call's result is not checked because it depends on the machine's settings.
    const std::locale before;
    platform::deviceDecimalSeparator();
    EXPECT_EQ(std::locale().name(), before.name()) << "the global locale is left alone";
}

}  // namespace
}  // namespace enginetest
