// Lives: catching up on creation, the countdown, spending, the advert reward,
// the two offer dialogs and the revive, all through a whole engine with a
// wall clock the test moves by hand.
#include "progress/life_manager.h"
#include "gameplay/box.h"
#include "platform/core/tween.h"
#include "progress/register.h"
#include "support/engine_fixture.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace enginetest {
namespace {

using progress::LifeManager;

// Stands in for the advert SDK bridge: remembers every placement asked for.
struct FakeAdvertiser : Component {
    // Kept in the order asked, so comparing the whole vector also catches a repeated or unexpected
    // request.
    std::vector<std::string> requests;
    void showAD(std::string placement) { requests.push_back(std::move(placement)); }
    template <class V>
    void methods(V& v) {
        // Exposes the method under its name, which lets it be reached by a call by name without
        // the caller knowing this type.
        v("showAD", &FakeAdvertiser::showAD);
    }
};

// The menu of a play scene: the lives component, its two texts and the two
// dialogs (closed), an advert bridge, and a box that can be revived.
constexpr const char* kLivesScene = R"({"objects": [
  {"name": "LifeManager", "components": [{"type": "LifeManager",
     "addlifepanel": "Canvas/addlife", "continuspanel": "Canvas/revive",
     "timesspantext": "Canvas/countdown", "lifetext": "Canvas/lives",
     "addlifetitletext": "Canvas/addlife/title"}]},
  {"name": "Canvas", "children": [
     {"name": "lives", "components": [{"type": "Text", "text": "?"}]},
     {"name": "countdown", "components": [{"type": "Text", "text": "?"}]},
     {"name": "addlife", "active": false, "children": [{"name": "title", "components": [{"type": "Text"}]}]},
     {"name": "revive", "active": false},
     {"name": "reviveCountdown", "active": false}]},
  {"name": "ADManager", "components": [{"type": "FakeAdvertiser"}]},
  {"name": "playerbody", "tag": "Player", "components": [
     {"type": "Rigidbody", "isKinematic": true}, {"type": "LineRenderer"},
     {"type": "Box", "countdownpanel": "Canvas/reviveCountdown"}]}]})";

// The same lives with no texts to show them and no advert bridge.
constexpr const char* kBareScene = R"({"objects": [
  {"name": "LifeManager", "components": [{"type": "LifeManager",
     "addlifepanel": "Canvas/addlife", "continuspanel": "Canvas/revive",
     "addlifetitletext": "Canvas/addlife/title"}]},
  {"name": "Canvas", "children": [
     {"name": "addlife", "active": false, "children": [{"name": "title", "components": [{"type": "Text"}]}]},
     {"name": "revive", "active": false}]}]})";

// The add-life dialog's title when there are no lives left to spend.
constexpr const char* kNoLives = "没有体力了";
// The same dialog's title when it is opened as an offer of free lives.
constexpr const char* kFreeLives = "免费体力";
// Shown in place of the countdown once there are 10 lives, since nothing is being waited for.
constexpr const char* kFull = "已满";

// Drives LifeManager through real scene loads. A test usually fills the store with stored(), calls
// open() so that the component catches up, then moves the wall clock and the game time separately:
// clock.advance() changes how much time has passed for the lives, while frames() and refresh()
// decide when the component looks at it.
class Lives : public EngineFixture {
protected:
    // The type names must match the "type" strings in the scene texts, and they have to be
    // registered before a scene using them is loaded.
    Lives() {
        progress::registerComponents(registry);
        registry.add<FakeAdvertiser>("FakeAdvertiser");
        registry.add<gameplay::Box>("Box");
        scenes.add("lives", kLivesScene);
        scenes.add("bare", kBareScene);
    }

    // The wall-clock text `offsetSeconds` from now (negative: in the past).
    std::string moment(double offsetSeconds) const {
        // Goes through whole microseconds because the clock's time points do not take a
        // floating-point duration. Fractions such as the 0.6 of 299.6 s survive this step.
        const auto offset =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(offsetSeconds));
        return formatLocalTime(clock.now() + offset);
    }
    std::string now() const { return moment(0); }

    // What the store holds before the scene starts, as a previous session left it.
    void stored(int life, double lasttimeSecondsAgo) {
        // Has to be called before open(): the component reads both keys when it is created, so a
        // later change would miss the catching up.
        store.setInt("life", life);
        store.setString("lasttime", moment(-lasttimeSecondsAgo));
    }

    // Loads the scene anew on each call, which creates a new LifeManager. References and panels
    // taken from an earlier load must not be used afterwards.
    LifeManager& open(const char* scene = "lives") {
        EXPECT_TRUE(engine().loadSceneNow(scene)) << ::testing::PrintToString(errors());
        frames(1, 0);  // start() runs; no game time passes, so no refresh yet
        return lives();
    }
    LifeManager& lives() { return *world().find("LifeManager")->getComponent<LifeManager>(); }
    // One frame of exactly one refresh interval.
    void refresh() { frames(1, LifeManager::kRefreshSeconds); }

    std::string text(const char* path) { return world().findByPath(path)->getComponent<Text>()->text; }
    std::string countdown() { return text("Canvas/countdown"); }
    std::string lifeText() { return text("Canvas/lives"); }
    GameObject& panel(const char* path) { return *world().findByPath(path); }
    // The default of -99 can be no real count, so a missing key cannot pass for a stored number of
    // lives.
    int storedLife() const { return store.getInt("life", -99); }
    std::string storedLasttime() const { return store.getString("lasttime", "(absent)"); }
    // Usable in the "lives" scene only; "bare" has no ADManager object, and the lookup is not
    // checked for null.
    std::vector<std::string>& advertRequests() {
        return world().find("ADManager")->getComponent<FakeAdvertiser>()->requests;
    }
};

// --- catching up on creation ----------------------------------------------------

struct CatchUpCase {
    const char* name;
    int life;
    double secondsAgo;  // negative: "lasttime" lies in the future (clock set back)
    int expected;
    bool restarts;  // the clock starts over from now and both keys are written
};

// GoogleTest finds this by name and prints the case's name in a failure instead of the raw bytes
// of the struct.
void PrintTo(const CatchUpCase& c, std::ostream* os) { *os << c.name; }

class CatchUp : public Lives, public ::testing::WithParamInterface<CatchUpCase> {};

// Below 600 s creation grants nothing. From 600 s on it grants one life for each whole 300 s, up
// to 10 in total, and starts the clock over from now. When nothing is granted, both keys must stay
// as they were, so that the time already waited still counts for the regular check.
TEST_P(CatchUp, GrantsOneLifePerFiveMinutesOnceTenHavePassed) {
    const CatchUpCase& c = GetParam();
    stored(c.life, c.secondsAgo);
    // Read before open(), because creation may replace it.
    const std::string before = storedLasttime();
    LifeManager& m = open();

    EXPECT_EQ(m.life, c.expected);
    EXPECT_EQ(storedLife(), c.restarts ? c.expected : c.life);
    EXPECT_EQ(storedLasttime(), c.restarts ? now() : before);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// 650 s and 899 s both hold two whole intervals, giving 3 + 2 = 5 and 5 + 2 = 7. Ten hours would
// be worth 120 lives and stop at 10. A clock set back by 1200 s counts by its size: 1200 / 300 =
// 4, so 3 becomes 7. 550 s would be worth one life but stays under the 600 s threshold.
INSTANTIATE_TEST_SUITE_P(Lives, CatchUp,
                         ::testing::Values(CatchUpCase{"ThreeLivesAfter650s", 3, 650, 5, true},
                                           CatchUpCase{"ThreeLivesAfter550sWaitForTheCheck", 3, 550, 3, false},
                                           CatchUpCase{"JustUnderTenMinutes", 9, 599, 9, false},
                                           CatchUpCase{"ExactlyTenMinutes", 4, 600, 6, true},
                                           CatchUpCase{"PartFiveMinutesDoNotCount", 5, 899, 7, true},
                                           CatchUpCase{"NoneAfterTenHoursIsFull", 0, 36000, 10, true},
                                           CatchUpCase{"ClockSetBackTwentyMinutes", 3, -1200, 7, true},
                                           CatchUpCase{"FullLivesTouchNothing", 10, 36000, 10, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The 50 s beyond the two granted intervals are not carried over; if they were, the countdown
// would start at 04:10.
TEST_F(Lives, CatchingUpRestartsTheCountdownAtFiveMinutes) {
    stored(3, 650);
    open();
    refresh();
    EXPECT_EQ(lifeText(), "5");
    EXPECT_EQ(countdown(), "05:00");
}

// Ten is a default held in memory. Neither key may appear just because the scene was opened and
// refreshed.
TEST_F(Lives, AnEmptyStoreMeansFullLivesAndWritesNothing) {
    LifeManager& m = open();
    refresh();
    EXPECT_EQ(m.life, 10);
    EXPECT_EQ(lifeText(), "10");
    EXPECT_EQ(countdown(), kFull);
    EXPECT_FALSE(store.has("life"));
    EXPECT_FALSE(store.has("lasttime"));
}

// --- the regular check --------------------------------------------------------------

TEST_F(Lives, ALifeDueAtCreationComesWithTheFirstRefresh) {
    // Under the 600 s that creation asks for, but over the 300 s of the regular check, so the life
    // is left for the first refresh.
    stored(3, 550);
    LifeManager& m = open();

    frames(1, 0.1);
    EXPECT_EQ(m.life, 3) << "not before 0.2 s of game time";
    // The scene's placeholder text is still there, which shows that no refresh has run yet.
    EXPECT_EQ(countdown(), "?");

    // The second 0.1 s completes the interval: game time adds up across frames until it reaches
    // 0.2 s.
    frames(1, 0.1);
    EXPECT_EQ(m.life, 4);
    EXPECT_EQ(storedLife(), 4);
    EXPECT_EQ(countdown(), "00:00") << "the refresh that grants the life";
    EXPECT_EQ(storedLasttime(), now()) << "the clock starts over";

    refresh();
    EXPECT_EQ(lifeText(), "4");
    EXPECT_EQ(countdown(), "05:00");
}

struct CountdownCase {
    const char* name;
    int life;
    double elapsed;         // wall seconds since "lasttime" when the refresh runs
    const char* shown;      // at that refresh
    int after;              // lives after it
    const char* shownNext;  // at the refresh after that, the wall clock unmoved
};

void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }

class LifeCountdown : public Lives, public ::testing::WithParamInterface<CountdownCase> {};

// Elapsed time counts in whole seconds, so a countdown reads 00:00 only on
// the refresh that grants a life.
TEST_P(LifeCountdown, ShowsWholeSecondsLeftAndGrantsALifeWhenNoneAreLeft) {
    // The store starts with no time elapsed and the clock moves only after open(), so catching up
    // finds nothing to do and the regular check is tested alone. Set before open(), the 1000 s
    // case would be granted three lives at once instead of one.
    const CountdownCase& c = GetParam();
    stored(c.life, 0);
    LifeManager& m = open();
    clock.advance(c.elapsed);

    refresh();
    EXPECT_EQ(countdown(), c.shown);
    EXPECT_EQ(m.life, c.after);
    EXPECT_EQ(storedLife(), c.after);

    // The wall clock has not moved since the first refresh. After a grant this shows the restarted
    // five minutes; otherwise it must repeat the same reading and grant nothing more.
    refresh();
    EXPECT_EQ(countdown(), c.shownNext);
    EXPECT_EQ(lifeText(), std::to_string(c.after));
}

// Elapsed time is cut to whole seconds before it is subtracted from 300. 89.7 s count as 89,
// leaving 211 s or 03:31, and 299.6 s count as 299, leaving 00:01. At 1000 s a single life is
// granted and the remaining 700 s are dropped, so the next reading is 05:00. The tenth life ends
// the waiting, so the full text follows.
INSTANTIATE_TEST_SUITE_P(Lives, LifeCountdown,
                         ::testing::Values(CountdownCase{"Fresh", 5, 0, "05:00", 5, "05:00"},
                                           CountdownCase{"HalfASecondIn", 5, 0.5, "05:00", 5, "05:00"},
                                           CountdownCase{"OneSecondIn", 5, 1, "04:59", 5, "04:59"},
                                           CountdownCase{"MinuteAndAHalfIn", 5, 89.7, "03:31", 5, "03:31"},
                                           CountdownCase{"LastSecond", 5, 299.6, "00:01", 5, "00:01"},
                                           CountdownCase{"Due", 5, 300, "00:00", 6, "05:00"},
                                           CountdownCase{"DueWithAFraction", 5, 300.5, "00:00", 6, "05:00"},
                                           CountdownCase{"LongOverdueStillOneAtATime", 5, 1000, "00:00", 6, "05:00"},
                                           CountdownCase{"TheTenth", 9, 300, "00:00", 10, kFull}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Lives, TheCountdownStandsStillWhileTheReviveDialogPausesTheGame) {
    stored(5, 0);
    LifeManager& m = open();
    refresh();
    ASSERT_EQ(countdown(), "05:00");

    m.showcontinusDialog();
    ASSERT_EQ(engine().time().timeScale, 0.f);
    // 120 frames of a sixtieth of a second make two real seconds, and each also moves the wall
    // clock by one second. Refreshes are counted in game time, which a time scale of 0 holds
    // still, so the text is not rewritten although 120 s have gone by.
    for (int i = 0; i < 120; ++i) {  // two real seconds, while two wall minutes go by
        clock.advance(1);
        frames(1, kFrame60);
    }
    EXPECT_EQ(countdown(), "05:00");

    m.continusDialogclose();
    EXPECT_EQ(engine().time().timeScale, 1.f);
    EXPECT_FALSE(panel("Canvas/revive").activeSelf());
    refresh();
    // 300 s less the 120 s that passed during the pause leaves 180 s. The pause stops the
    // refreshes, not the waiting itself.
    EXPECT_EQ(countdown(), "03:00") << "the first refresh counts all the wall time";
}

TEST_F(Lives, WithoutTextsTheChecksStillRunAndNothingIsLogged) {
    // Takes the path that grants a life without a text to show it in. Setting the count to 10
    // below then takes the path for full lives, which would otherwise write the full text.
    stored(3, 550);
    LifeManager& m = open("bare");
    refresh();
    EXPECT_EQ(m.life, 4);
    m.life = 10;
    refresh();
    EXPECT_EQ(m.life, 10);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// --- spending ----------------------------------------------------------------------------

TEST_F(Lives, SpendingRestartsTheFiveMinutes) {
    stored(5, 0);
    LifeManager& m = open();
    // 240 of the 300 s have been waited when the life is spent, and the spend throws them away.
    clock.advance(240);
    EXPECT_EQ(m.removelife(), 4);
    EXPECT_EQ(storedLife(), 4);
    EXPECT_EQ(storedLasttime(), now());

    // Now 300 s after the old start but 60 s after the spend. Had the old moment been kept, this
    // refresh would have granted a life; instead 240 s are left.
    clock.advance(60);  // five minutes after the old start
    refresh();
    EXPECT_EQ(m.life, 4);
    EXPECT_EQ(countdown(), "04:00");

    // Brings the wait since the spend to 299 s, the last second at which no life may come.
    clock.advance(239);
    refresh();
    EXPECT_EQ(m.life, 4);
    clock.advance(1);  // five minutes after the spend
    refresh();
    EXPECT_EQ(m.life, 5);
}

struct SpendCase {
    int life;
    // What removelife() returns: the new count, or -1 when there was no life to take. A return of
    // 0 is therefore a successful spend of the last life.
    int returned;
    int left;
    bool asksForLives;  // the add-life dialog opens
};

TEST_F(Lives, SpendingTakesOneLifeOrOpensTheAddLifeDialog) {
    const SpendCase cases[] = {{10, 9, 9, false}, {1, 0, 0, false}, {0, -1, 0, true}};
    for (const SpendCase& c : cases) {
        SCOPED_TRACE("lives " + std::to_string(c.life));
        // With no time elapsed, creation grants nothing and each case really starts from its own
        // count.
        stored(c.life, 0);
        LifeManager& m = open();
        GameObject& dialog = panel("Canvas/addlife");

        EXPECT_EQ(m.removelife(), c.returned);
        EXPECT_EQ(m.life, c.left);
        EXPECT_EQ(storedLife(), c.left);
        EXPECT_EQ(dialog.activeSelf(), c.asksForLives);
        if (c.asksForLives) {
            EXPECT_EQ(text("Canvas/addlife/title"), kNoLives);
            // The dialog is active but no frame has run, so it still has the tiny scale from which
            // it pops in.
            EXPECT_FLOAT_EQ(dialog.transform().localScale.x, 0.01f);
        }
    }
}

TEST_F(Lives, LivesLastAcrossSessionsThroughTheStore) {
    stored(5, 0);
    open().removelife();
    // The changed keys are handed to the backend at the end of a frame, so one has to run before
    // the commits are looked at.
    frames(1);
    bool committed = false;
    // Both keys must be in the same commit. A count saved without its moment would be paired with
    // the old moment in the next session and could win back lives too early.
    for (const auto& commit : commits)
        committed |= std::find(commit.keys.begin(), commit.keys.end(), "life") != commit.keys.end() &&
                     std::find(commit.keys.begin(), commit.keys.end(), "lasttime") != commit.keys.end();
    EXPECT_TRUE(committed) << "the spend reaches the backend at the end of its frame";

    shutdown();
    // 700 s hold two whole intervals, so the 4 lives left become 6, and the remaining 100 s are
    // dropped.
    clock.advance(700);  // the game stays closed for a while
    LifeManager& later = open();
    EXPECT_EQ(later.life, 6) << "4 left, and two lives came back while closed";
    EXPECT_EQ(storedLasttime(), now());
}

// --- the advert reward ----------------------------------------------------------------

TEST_F(Lives, TheAdvertRewardAddsTwoUpToTenAndRestartsTheClock) {
    // Start and expected count. From 9 the two lives stop at 10, and a reward at 10 adds nothing
    // yet still restarts the clock.
    const int cases[][2] = {{9, 10}, {10, 10}, {3, 5}, {0, 2}};
    for (const auto& [start, expected] : cases) {
        SCOPED_TRACE("lives " + std::to_string(start));
        stored(start, 100);
        LifeManager& m = open();
        // Guards the check at the end: if the stored moment were already now, the test could not
        // tell whether addlife() rewrote it.
        ASSERT_NE(storedLasttime(), now());
        // Selects what addlife() pays out: 0 adds lives, 1 revives the player.
        m.adtype = 0;
        m.addlife();
        EXPECT_EQ(m.life, expected);
        EXPECT_EQ(storedLife(), expected);
        EXPECT_EQ(storedLasttime(), now());
    }
}

TEST_F(Lives, TheFreeLivesOfferAsksForThePos1AdvertAndTheRewardPaysIt) {
    stored(4, 0);
    LifeManager& m = open();
    // Set to the revive value on purpose, so that the 0 expected below can only come from
    // submitting the offer.
    m.adtype = 1;
    m.showviewadDialog();
    EXPECT_TRUE(panel("Canvas/addlife").activeSelf());
    EXPECT_EQ(text("Canvas/addlife/title"), kFreeLives);

    // Called by name, which also proves that the method is registered under that name.
    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "viewadDialogsubmit"));
    EXPECT_FALSE(panel("Canvas/addlife").activeSelf());
    EXPECT_EQ(m.adtype, 0);
    EXPECT_EQ(advertRequests(), std::vector<std::string>{"pos_1"});

    // The SDK answers by name once the advert was watched.
    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "addlife"));
    // 4 lives plus the reward of two. Had adtype stayed at 1, the same call would have gone to the
    // revive instead.
    EXPECT_EQ(m.life, 6);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Lives, AnUnreadableLasttimeIsReportedOnceAndReplacedByTheNextWrite) {
    const char* actions[] = {"removelife", "addlife"};
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        log.entries.clear();
        store.setInt("life", 4);
        // The text differs for each action because an unreadable moment is reported once per text
        // in a run; with the same text the second round would find no error.
        const std::string garbage = std::string("garbage before ") + action;  // each told once a run
        store.setString("lasttime", garbage);
        LifeManager& m = open();
        // Without a readable moment there is no elapsed time to credit, so the count is taken as
        // stored.
        EXPECT_EQ(m.life, 4);
        clock.advance(100);
        refresh();
        refresh();
        // 300 s less the 100 s since the scene was opened leaves 200 s.
        EXPECT_EQ(countdown(), "03:20") << "counted from the creation";
        ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
        EXPECT_NE(errors()[0].find(garbage), std::string::npos) << errors()[0];

        m.adtype = 0;
        // Spending and the advert reward both write the present moment, and either one is enough
        // to replace the unreadable text.
        ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), action));
        EXPECT_EQ(storedLasttime(), now());
        EXPECT_TRUE(parseLocalTime(storedLasttime()).has_value());
        EXPECT_EQ(errors().size(), 1u);
    }
}

// With full lives nothing rewrites the moment, so every scene load would
// find it unreadable again: one line a run says so.
TEST_F(Lives, AnUnreadableLasttimeWithFullLivesIsToldOnceARun) {
    store.setInt("life", 10);
    store.setString("lasttime", "not a moment");
    // Each load creates a new component, so the memory of what was already reported has to outlive
    // the component.
    for (int load = 0; load < 3; ++load) {
        LifeManager& m = open();
        EXPECT_EQ(m.life, 10);
        refresh();
    }
    ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
    EXPECT_NE(errors()[0].find("not a moment"), std::string::npos);
    EXPECT_EQ(store.getString("lasttime", ""), "not a moment") << "full lives write nothing";
}

// --- dialogs -------------------------------------------------------------------------

struct PopupCase {
    const char* method;
    const char* panel;
    const char* title;  // nullptr: the dialog has none
    float timeScale;    // after opening
};

TEST_F(Lives, DialogsPopInOverHalfARealSecondEvenWhilePaused) {
    const PopupCase cases[] = {{"showaddlifeDialog", "Canvas/addlife", kNoLives, 1},
                               {"showviewadDialog", "Canvas/addlife", kFreeLives, 1},
                               {"showcontinusDialog", "Canvas/revive", nullptr, 0}};
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.method);
        open();
        // Each case starts with time running, so the scale read after the call is the method's own
        // doing.
        engine().time().timeScale = 1;
        GameObject& dialog = panel(c.panel);
        ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), c.method));

        EXPECT_TRUE(dialog.activeSelf());
        EXPECT_EQ(dialog.transform().localScale, (Vec3{0.01f, 0.01f, 0.01f}));
        EXPECT_EQ(engine().time().timeScale, c.timeScale);
        if (c.title) {
            EXPECT_EQ(text("Canvas/addlife/title"), c.title);
        }

        // Half of the half second. For the revive dialog the time scale is 0 here, so the scale
        // can grow only if the animation runs on real time.
        frames(1, 0.25);
        // The scale travels 0.99, from 0.01 to 1, and the easing curve gives the share covered at
        // half time.
        const float halfway = 0.01f + 0.99f * evaluateEase(Ease::EaseOutExpo, 0.5f);
        EXPECT_NEAR(dialog.transform().localScale.y, halfway, 1e-4f);
        frames(1, 0.25);
        // Compared exactly: the animation must end on 1 itself, not merely near it.
        EXPECT_EQ(dialog.transform().localScale, (Vec3{1, 1, 1}));
    }
}

TEST_F(Lives, ReviveOfferAsksForThePos2AdvertAndStaysOpen) {
    stored(4, 0);
    LifeManager& m = open();
    m.showcontinusDialog();
    // Drops what opening the scene and the dialog may have logged, so that the list below holds
    // the lines of the submit alone.
    log.entries.clear();

    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "continusDialogsubmit"));
    // Remembers that this advert pays for a revive, which addlife() reads when the reward arrives.
    EXPECT_EQ(m.adtype, 1);
    EXPECT_EQ(advertRequests(), std::vector<std::string>{"pos_2"});
    EXPECT_TRUE(panel("Canvas/revive").activeSelf());
    // Asking for the advert is not yet a reward, so the game stays paused until the answer comes.
    EXPECT_EQ(engine().time().timeScale, 0.f);
    std::vector<std::string> lines;
    for (const auto& e : log.entries) lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"----------------", "发送复活视频广告请求 " + now()}));
}

TEST_F(Lives, WithoutAnAdvertBridgeTheOfferLogsOneErrorAndStaysOpen) {
    open("bare");
    LifeManager& m = lives();
    m.showcontinusDialog();
    // The call itself must succeed: a missing bridge is reported in the log and does not make the
    // method fail.
    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "continusDialogsubmit"));
    ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
    EXPECT_NE(errors()[0].find("ADManager"), std::string::npos) << errors()[0];
    EXPECT_TRUE(panel("Canvas/revive").activeSelf());
    EXPECT_EQ(engine().time().timeScale, 0.f);
}

TEST_F(Lives, TheReviveRewardClosesTheDialogAndRevivesThePlayerWithoutTouchingLives) {
    stored(4, 0);
    LifeManager& m = open();
    m.showcontinusDialog();
    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "continusDialogsubmit"));

    // The same method name as for the free lives. The submit before it set adtype to 1, so it
    // closes the dialog and revives the box, and the count stays at 4.
    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "addlife"));
    EXPECT_FALSE(panel("Canvas/revive").activeSelf());
    EXPECT_EQ(engine().time().timeScale, 1.f);
    EXPECT_TRUE(panel("Canvas/reviveCountdown").activeSelf()) << "the box's revive countdown started";
    EXPECT_EQ(m.life, 4);
    EXPECT_EQ(storedLife(), 4);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Lives, DecliningTheReviveResumesTimeAndClosesTheDialog) {
    open("bare");
    lives().showcontinusDialog();
    // The bare scene has no "playerbody": ending the game fails, contained.
    ASSERT_TRUE(engine().callMethod(*world().find("LifeManager"), "continusDialogcancel"));
    // Time runs again and the dialog is closed even though ending the game failed, so the failure
    // cannot leave the game paused behind an open dialog.
    EXPECT_EQ(engine().time().timeScale, 1.f);
    EXPECT_FALSE(panel("Canvas/revive").activeSelf());
    ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
}

}  // namespace
}  // namespace enginetest
