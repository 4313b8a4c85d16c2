// The play scene's manager: panels and music at the start, the progress
// percentage, the tap hint, game over with its stored percentage and stars,
// and the finish table of what each level earns.
#include "gameplay/finish_rules.h"
#include "progress/stored_keys.h"
#include "support/play_fixture.h"

#include <algorithm>
#include <optional>
#include <variant>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

class Manager : public PlayFixture {
protected:
    // Sets the height directly and bypasses physics. The manager notices it in its next update, so
    // callers run a frame before they read the percentage.
    void moveBox(float y) { object("playerbody").transform().setPosition({0, y, 0}); }
    std::string percentText() { return get<Text>("Canvas/percent").text; }
};

// --- start ----------------------------------------------------------------------

class ManagerStart : public Manager, public ::testing::WithParamInterface<const char*> {};

// The coin level hides its own hint at the start; in the other scene the manager leaves that
// object alone, so it stays visible and the last check expects true there.
TEST_P(ManagerStart, HidesThePanelsAndUnmutesTheMusic) {
    const std::string scene = GetParam();
    load(scene, playScene());
    for (const char* panel :
         {"Canvas/gameover", "Canvas/gamefinished", "Canvas/gametaskpanel", "boxdeadparticle", "Canvas/addlifepanel"})
        EXPECT_FALSE(visible(panel)) << panel;
    EXPECT_TRUE(visible("Canvas/gamestarthint")) << "hidden by the first tap";
    EXPECT_FALSE(get<AudioSource>("BG music").mute);
    EXPECT_EQ(visible("gameoverhint"), scene != "level2") << "only the coin level has the hint";
}

INSTANTIATE_TEST_SUITE_P(Scenes, ManagerStart, ::testing::Values("game", "level2"));

// --- the percentage -----------------------------------------------------------------

struct PercentCase {
    const char* name;
    const char* scene;
    float sumheight;
    float startY;
    std::vector<float> laterY;  // one frame at each
    const char* text;
    // Kept apart from the text because the cap applies to the text alone: descending from 40 to -2
    // gives (40 + 2) / 40, which is 105 here but shown as "100%".
    int value;  // currentlevelpercent
};
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name; }

class ManagerPercent : public Manager, public ::testing::WithParamInterface<PercentCase> {};

// Loading already measures the start height, so a row without later heights still has a
// percentage. Each further height gets a frame of its own, which lets the manager keep the best
// one.
TEST_P(ManagerPercent, FollowsTheBestHeightReached) {
    const PercentCase& c = GetParam();
    json scene = playScene({0, c.startY, 0});
    componentIn(scene, "gamemanager", "GameManager")["sumheight"] = c.sumheight;
    load(c.scene, scene);
    for (const float y : c.laterY) {
        moveBox(y);
        frames(1, kStep);
    }
    EXPECT_EQ(percentText(), c.text);
    EXPECT_EQ(manager().currentlevelpercent, c.value);
}

// Climbing rows divide the best height by sumheight: 12.7 / 50 is 25.4, cut to 25, and 53 / 100
// must not slip to 52 through rounding. Descending rows use sumheight minus the lowest height: (40
// - 10) / 40 is 75. The lowest height starts at 400, so with 500 a box at 450 still shows (500 -
// 400) / 500 = 20. A sumheight of 0 must give 0, not a failed division.
INSTANTIATE_TEST_SUITE_P(
    Heights, ManagerPercent,
    ::testing::Values(PercentCase{"Truncated", "game", 50, 12.7f, {}, "25%", 25},
                      PercentCase{"ExactQuotient", "game", 100, 53, {}, "53%", 53},
                      PercentCase{"CappedAbove", "game", 50, 60, {}, "100%", 100},
                      PercentCase{"NeverAboveZero", "game", 50, -5, {-1}, "0%", 0},
                      PercentCase{"KeepsTheBest", "game", 50, 0, {30, 10, 20}, "60%", 60},
                      PercentCase{"DescendingBelowTheEnd", "level3", 40, 40, {-2}, "100%", 105},
                      PercentCase{"DescendingKeepsTheLowest", "level3", 40, 40, {10, 30}, "75%", 75},
                      PercentCase{"DescendingStartsAtFourHundred", "level3", 500, 500, {450}, "20%", 20},
                      PercentCase{"NoHeightAtAll", "game", 0, 0, {}, "0%", 0},
                      PercentCase{"DescendingNoHeightAtAll", "level3", 0, 0, {}, "0%", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The manager keeps updating after the box is destroyed. It has to hold its last values and log no
// error for the missing object.
TEST_F(Manager, KeepsTheLastPositionOnceTheBoxIsGone) {
    load("game", playScene({0, 20, 0}));
    ASSERT_EQ(percentText(), "40%");
    engine().destroy(object("playerbody"));
    frames(5, kStep);
    EXPECT_EQ(percentText(), "40%");
    EXPECT_EQ(manager().currentlevelpercent, 40);
    EXPECT_EQ(errors(), Strings{});
}

struct HintCase {
    const char* name;
    const char* scene;
    std::vector<float> heights;  // sumheight 50: y 10 is 20%
    bool hintStays;
};
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class ManagerTapHint : public Manager, public ::testing::WithParamInterface<HintCase> {};

TEST_P(ManagerTapHint, GoesTheFrameTheFirstLevelShowsTwentyPercent) {
    const HintCase& c = GetParam();
    load(c.scene, playScene());
    for (const float y : c.heights) {
        moveBox(y);
        frames(1, kStep);
    }
    EXPECT_EQ(exists("taphint"), c.hintStays);
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Climbs, ManagerTapHint,
                         ::testing::Values(HintCase{"ReachesTwenty", "game", {5, 10}, false},
                                           HintCase{"JumpsOverTwenty", "game", {9.5f, 10.5f, 30}, true},
                                           HintCase{"OtherLevel", "level1", {10}, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Going from 19 to 21 percent leaves the hint in place, so game over has to remove it itself. It
// does so within the call, with no frame in between.
TEST_F(Manager, GameOverInTheFirstLevelRemovesTheHintLeftAfterAJumpOverTwenty) {
    load("game", playScene({0, 9.5f, 0}));
    moveBox(10.5f);
    frames(1, kStep);
    ASSERT_TRUE(exists("taphint"));
    manager().GameOver();
    EXPECT_FALSE(exists("taphint"));
}

// --- game over ---------------------------------------------------------------------

TEST_F(Manager, GameOverStoresThisAttemptsPercentMutesAndShowsTheMenuAfterATenth) {
    store.setInt("gamepercent", 80);
    load("game", playScene({0, 15, 0}));
    manager().GameOver();
    // 15 of 50 is 30, and it replaces the stored 80: this key holds the latest attempt and not a
    // record.
    EXPECT_EQ(store.getInt("gamepercent", -1), 30) << "this attempt, even when lower";
    EXPECT_TRUE(get<AudioSource>("BG music").mute);
    frames(4, kStep);
    EXPECT_FALSE(visible("Canvas/gameover")) << "0.08 s";
    EXPECT_FALSE(visible("Canvas/addlifepanel"));
    frames(2, kStep);
    EXPECT_TRUE(visible("Canvas/gameover")) << "0.12 s";
    EXPECT_TRUE(visible("Canvas/addlifepanel"));
    EXPECT_FALSE(visible("Canvas/gamefinished"));
    EXPECT_EQ(errors(), Strings{});
}

class CoinLevelGameOverHint : public Manager, public ::testing::WithParamInterface<int> {};

// The flag decides about the hint, not the coin count: with 12 coins in both rows, the hint
// appears for flag 1 and stays hidden for 0. The best count rises from 5 to 12 either way.
TEST_P(CoinLevelGameOverHint, ShowsTheHintOnlyAfterTooFewCoinsAndKeepsTheBestCount) {
    const int coinsFlag = GetParam();
    store.setInt("bestcoinnumber", 5);
    load("level2", playScene());
    get<level_objects::coinmanager>("playerbody").coincount = 12;
    store.setInt("COINS", coinsFlag);
    frames(1, kStep);
    manager().GameOver();
    EXPECT_EQ(store.getInt("bestcoinnumber", -1), 12);
    frames(6, kStep);
    EXPECT_TRUE(visible("Canvas/gameover"));
    EXPECT_EQ(visible("gameoverhint"), coinsFlag == 1);
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Flags, CoinLevelGameOverHint, ::testing::Values(0, 1));

// Stars show the tasks ever earned in the scene, whatever this attempt did.
TEST_F(Manager, StarsShowEveryTaskEverEarnedAfterAWeakerAttempt) {
    store.setInt("level1task1", 1);
    store.setInt("level1task2", 1);
    store.setInt("darthit", 4);  // this attempt earns task 1 only
    load("level1", playScene());
    // star3 belongs to a task that isn't earned in this test, so its colour is the uncoloured
    // reference.
    const Color plain = get<Image>("Canvas/gametaskpanel/star3").color;
    // Without this check a star that had the earned colour from the start would make the
    // comparisons below pass for nothing.
    ASSERT_NE(plain, kStarColor);
    manager().GameFinish();
    EXPECT_EQ(store.getInt("level1task2", 0), 1) << "not taken back";
    EXPECT_FALSE(store.has("level1task3"));
    EXPECT_EQ(get<Image>("Canvas/gametaskpanel/star1").color, kStarColor);
    EXPECT_EQ(get<Image>("Canvas/gametaskpanel/star2").color, kStarColor);
    EXPECT_EQ(get<Image>("Canvas/gametaskpanel/star3").color, plain);
}

// Tasks 1 and 3 are stored but not 2, so the gap shows that each star follows its own task rather
// than the number of tasks earned.
TEST_F(Manager, GameOverColoursTheStarsEarnedBefore) {
    store.setInt("level3task3", 1);
    store.setInt("level3task1", 1);
    load("level3", playScene({0, 40, 0}));
    const Color plain = get<Image>("Canvas/gametaskpanel/star2").color;
    manager().GameOver();
    EXPECT_EQ(get<Image>("Canvas/gametaskpanel/star1").color, kStarColor);
    EXPECT_EQ(get<Image>("Canvas/gametaskpanel/star2").color, plain);
    EXPECT_EQ(get<Image>("Canvas/gametaskpanel/star3").color, kStarColor);
}

// --- the finish table -----------------------------------------------------------------

using StoredNumber = std::variant<int, float>;

struct FinishCase {
    const char* name;
    const char* scene;
    // Written before loading, in place of playing the level. Empty means the key is missing from
    // the store, which must count as nothing achieved beyond the first task.
    std::optional<std::pair<const char*, StoredNumber>> counted;  // what the level's objects stored
    std::vector<int> tasks;                                       // earned, of 1..3
    const char* unlock;                                           // nullptr: none
    const char* achievement;                                      // nullptr: none reported
    bool signsIn;
};
void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

class FinishTable : public Manager, public ::testing::WithParamInterface<FinishCase> {};

// Each row finishes one scene and checks everything that was written, including what must stay
// absent: tasks not earned, flags of other levels and further achievement reports.
TEST_P(FinishTable, EarnsTheLevelsTasksUnlockAndAchievement) {
    const FinishCase& c = GetParam();
    const std::string scene = c.scene;
    if (c.counted) {
        const auto& [key, value] = *c.counted;
        if (const int* i = std::get_if<int>(&value)) store.setInt(key, *i);
        else store.setFloat(key, std::get<float>(value));
    }
    load(scene, playScene());
    // Sign-ins are compared as a difference, so any that took place up to this point don't count
    // towards the finish.
    const int signInsBefore = services.signIns;
    manager().GameFinish();

    for (int task = 1; task <= 3; ++task) {
        const std::string key = scene + "task" + std::to_string(task);
        const bool earned = std::find(c.tasks.begin(), c.tasks.end(), task) != c.tasks.end();
        EXPECT_EQ(store.has(key), earned) << key << " (a task not earned is never written)";
        if (earned) {
            EXPECT_EQ(store.getInt(key, 0), 1) << key;
        }
    }
    // Goes through every known level flag and not just the expected one, so unlocking a wrong or
    // an extra level fails too.
    for (const auto& flag : progress::kLevelFlags) {
        const bool unlocked = c.unlock && flag.name == c.unlock;
        EXPECT_EQ(store.has(flag.name), unlocked) << flag.name;
        if (unlocked) {
            EXPECT_EQ(store.getInt(flag.name, 0), 1) << flag.name;
        }
    }
    using Report = std::pair<std::string, double>;
    std::vector<Report> reports;
    if (c.achievement) reports.emplace_back(c.achievement, 100.0);
    // Compares the whole list: an achievement must be reported once with 100, and a row without
    // one expects no report.
    EXPECT_EQ(services.progress, reports);
    EXPECT_EQ(services.signIns - signInsBefore, c.signsIn ? 1 : 0);
    // Stored for every row, even for the scene that isn't a play scene and earns nothing else.
    EXPECT_EQ(store.getInt(scene + "percent", -1), 100);

    EXPECT_FALSE(visible("Canvas/gamefinished"));
    frames(6, kStep);
    EXPECT_TRUE(visible("Canvas/gamefinished"));
    EXPECT_TRUE(visible("Canvas/gametaskpanel"));
    EXPECT_TRUE(visible("Canvas/addlifepanel"));
    EXPECT_FALSE(visible("Canvas/gameover"));
    EXPECT_EQ(errors(), Strings{});
}

// The type of v selects the variant's alternative, so a time needs storedFloat() to be written as
// a float.
std::pair<const char*, StoredNumber> stored(const char* key, int v) { return {key, v}; }
std::pair<const char*, StoredNumber> storedFloat(const char* key, float v) { return {key, v}; }

// The rows sit on the limits. 105 and 110 coins, 7 and 10 darts, or 1 and 2 bubbles earn the
// second and third task, and a time of exactly 100 still counts while 100.1 doesn't. The unlocked
// flag can't be derived from the scene's number: "level2" unlocks "level1", and "level8" unlocks
// "level6".
INSTANTIATE_TEST_SUITE_P(
    Levels, FinishTable,
    ::testing::Values(
        FinishCase{"First", "game", std::nullopt, {1}, "level0", "pardimquest1", true},
        FinishCase{"Coins60", "level2", stored("currentcoins", 60), {1}, "level1", "pardimquest2", true},
        FinishCase{"Coins105", "level2", stored("currentcoins", 105), {1, 2}, "level1", "pardimquest2", true},
        FinishCase{"Coins110", "level2", stored("currentcoins", 110), {1, 2, 3}, "level1", "pardimquest2", true},
        FinishCase{"Darts4", "level1", stored("darthit", 4), {1}, "level2", "pardimquest3", true},
        FinishCase{"Darts7", "level1", stored("darthit", 7), {1, 2}, "level2", "pardimquest3", true},
        FinishCase{"Darts10", "level1", stored("darthit", 10), {1, 2, 3}, "level2", "pardimquest3", true},
        FinishCase{"Descent0Bubbles", "level3", std::nullopt, {1}, "level3", "pardimquest4", true},
        FinishCase{"Descent1Bubble", "level3", stored("bubblehitcount", 1), {1, 2}, "level3", "pardimquest4", true},
        FinishCase{"Descent2Bubbles", "level3", stored("bubblehitcount", 2), {1, 2, 3}, "level3", "pardimquest4", true},
        FinishCase{"TimedNoClock", "level4", std::nullopt, {1}, "level4", "pardimquest5", true},
        FinishCase{
            "TimedExactly100", "level4", storedFloat("timecount", 100.f), {1, 2}, "level4", "pardimquest5", true},
        FinishCase{"Timed100Point1", "level4", storedFloat("timecount", 100.1f), {1}, "level4", "pardimquest5", true},
        FinishCase{"Level5", "level5", std::nullopt, {1}, "level5", "pardimquest6", true},
        FinishCase{"Level6Bubble", "level6", stored("bubblehitcount", 1), {1, 2}, "level7", "pardimquest8", true},
        FinishCase{"Level6Bubbles", "level6", stored("bubblehitcount", 3), {1, 2, 3}, "level7", "pardimquest8", true},
        FinishCase{"Level7", "level7", std::nullopt, {1}, "level8", "pardimquest9", true},
        FinishCase{"Level8", "level8", std::nullopt, {1}, "level6", "pardimquest7", true},
        FinishCase{"Level9SignsInOnly", "level9", std::nullopt, {1}, "level9", nullptr, true},
        FinishCase{"NotAPlayScene", "sandbox", std::nullopt, {}, nullptr, nullptr, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The counter on the box beats the stored 90, so 104 is both kept and reported. Comparing the full
// list of scores also rules out a second report.
TEST_F(Manager, FinishingTheCoinLevelKeepsAndReportsTheBestCount) {
    store.setInt("bestcoinnumber", 90);
    store.setInt("currentcoins", 104);
    load("level2", playScene());
    get<level_objects::coinmanager>("playerbody").coincount = 104;
    manager().GameFinish();
    EXPECT_EQ(store.getInt("bestcoinnumber", -1), 104);
    using Score = std::pair<std::string, std::int64_t>;
    EXPECT_EQ(services.scores, (std::vector<Score>{{"bestcoins", 104}}));
}

}  // namespace
}  // namespace enginetest
