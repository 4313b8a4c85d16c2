// The shipped levels played by their committed input scripts in the headless
// runner, in-process so the scene can be looked at while a script plays.
#include "app/headless_run.h"
#include "gameplay/box.h"
#include "gameplay/game_manager.h"
#include "gameplay/level_table.h"
#include "platform/core/engine.h"
#include "platform/core/ui_components.h"
#include "progress/stored_keys.h"
#include "support/headless_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The trailing slash matters: script names are appended directly to this path.
const std::string kLevels = std::string(VELNOR_TEST_DATA) + "/levels/";

class LevelScript : public enginetest::HeadlessScriptTest {
protected:
    app::HeadlessRun& start(const std::string& scene, const std::string& script) {
        return open(options(scene, kLevels + script));
    }
    // Looked up afresh on each call, because finishing a level, a final death or a scene change
    // removes the box. A pointer kept across runUntil could dangle. Null means that the body is
    // gone or that it carries no Box; the tests below read it as the box having been removed.
    gameplay::Box* box() {
        platform::GameObject* body = find("playerbody");
        return body ? body->getComponent<gameplay::Box>() : nullptr;
    }
};

struct Finish {
    const char* scene;
    const char* script;
    // How far the run is played before the checks. It must lie past the finish, since the result
    // panels are expected to be up by then.
    double seconds;
    // The store key expected to hold 1 afterwards. It does not follow from the scene's name:
    // "level2" sets "level1", while "level3" sets "level3".
    const char* unlockFlag;
    int tasks;  // stars earned
};

class FinishingScripts : public LevelScript, public ::testing::WithParamInterface<Finish> {};

TEST_P(FinishingScripts, FinishTheLevelAndStoreItsResult) {
    const Finish& f = GetParam();
    app::HeadlessRun& run = start(f.scene, f.script);
    run.runUntil(f.seconds);
    const std::string scene = f.scene;
    EXPECT_EQ(stored(scene + "percent"), 100);
    EXPECT_EQ(stored(f.unlockFlag), 1);
    // The stars are expected to fill from the first task on. With tasks = 1, task 1 must read 1
    // while tasks 2 and 3 read -1, so a row cannot describe a level that earned task 3 but missed
    // task 2.
    for (int task = 1; task <= 3; ++task)
        EXPECT_EQ(stored(scene + "task" + std::to_string(task)), task <= f.tasks ? 1 : -1) << "task " << task;
    EXPECT_TRUE(active("gamefinished"));
    EXPECT_TRUE(active("gametaskpanel"));
    EXPECT_FALSE(active("gameover"));
    EXPECT_EQ(box(), nullptr) << "the box is removed at the end point";
    EXPECT_EQ(errors(), "");
}

// The scene name becomes the test's suffix, so each row needs a different scene and a name made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Levels, FinishingScripts,
                         ::testing::Values(Finish{"game", "game_finish.txt", 15, "level0", 1},
                                           Finish{"level2", "level2_three_stars.txt", 26, "level1", 3},
                                           Finish{"level3", "level3_finish.txt", 31, "level3", 1}),
                         [](const auto& param) { return std::string(param.param.scene); });

TEST_F(LevelScript, TheCoinLevelKeepsItsBestCountAndReportsIt) {
    app::HeadlessRun& run = start("level2", "level2_three_stars.txt");
    run.runUntil(26);
    const int coins = stored("currentcoins");
    // A lower bound rather than an exact count. The checks that follow compare against the count
    // that was really reached, so they hold for any total from 110 up.
    EXPECT_GE(coins, 110);
    EXPECT_EQ(stored("bestcoinnumber"), coins);
    EXPECT_TRUE(logged("score " + std::to_string(coins) + " reported to \"bestcoins\"", false));
    // A key of its own beside "currentcoins": this one must read 0 while the level's count above
    // is still kept.
    EXPECT_EQ(stored("COINS"), 0);
}

TEST_F(LevelScript, AReviveCentresTheBoxAfterTheCountdownAndASecondDeathEndsTheAttempt) {
    app::HeadlessRun& run = start("game", "game_revive_then_game_over.txt");
    platform::Engine& engine = run.engine();

    // First death: paused, dialog open, the box still there and frozen.
    run.runUntil(4.4);
    // An ASSERT, because the lines below dereference box() without a check of their own.
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isplayerdead);
    EXPECT_TRUE(box()->ifcolliderthedoor);
    EXPECT_EQ(engine.time().timeScale, 0.f);
    EXPECT_TRUE(active("revivedialog"));
    // Kept to show that the revive moves the box sideways only: x goes to 0 while y must still be
    // the height of the death.
    const float deathY = box()->transform().position().y;

    // Asking for the advert without an advert service: one error, still paused.
    run.runUntil(4.9);
    EXPECT_TRUE(logged("ADManager", true));
    EXPECT_TRUE(active("revivedialog"));
    EXPECT_EQ(engine.time().timeScale, 0.f);

    // The reward: dialog closed, play resumed, the box centred between the walls.
    run.runUntil(5.1);
    EXPECT_FALSE(active("revivedialog"));
    EXPECT_EQ(engine.time().timeScale, 1.f);
    EXPECT_TRUE(active("countdown"));
    EXPECT_NEAR(box()->transform().position().x, 0.f, 1e-3f);
    EXPECT_NEAR(box()->transform().position().y, deathY, 1e-3f);
    EXPECT_TRUE(logged("开始复活", false));

    // Three real seconds later it is released with protection, which ends 2 s later.
    run.runUntil(7.9);
    // The reward lands between 4.9 and 5.1, so a countdown of three seconds ends at about 8.0 and
    // the protection at about 10.0. The checks at 7.9, 8.1 and 10.1 stand just to either side of
    // those moments; changing the script's reward time means moving them too.
    EXPECT_TRUE(box()->isplayerdead);
    run.runUntil(8.1);
    EXPECT_FALSE(active("countdown"));
    EXPECT_FALSE(box()->isplayerdead);
    EXPECT_TRUE(box()->isprotect);
    run.runUntil(10.1);
    EXPECT_FALSE(box()->isprotect);
    EXPECT_TRUE(logged("复活成功", false));

    // One hop and no more: the second death ends the attempt, with no dialog.
    run.runUntil(13);
    EXPECT_EQ(box(), nullptr);
    EXPECT_FALSE(active("revivedialog"));
    EXPECT_TRUE(active("gameover"));
    EXPECT_TRUE(active("resultbuttons"));
    EXPECT_EQ(engine.time().timeScale, 1.f);
    const auto* manager = engine.world().find("gamemanager")->getComponent<gameplay::GameManager>();
    EXPECT_GT(manager->currentlevelpercent, 0);
    EXPECT_LT(manager->currentlevelpercent, 100);
    // A failed attempt still stores how far it got, but task 1 stays unearned because the level
    // was not completed.
    EXPECT_EQ(stored("gamepercent"), manager->currentlevelpercent);
    EXPECT_EQ(stored("gametask1"), -1);
}

TEST_F(LevelScript, DecliningTheReviveEndsTheAttemptAtOnce) {
    app::HeadlessRun& run = start("game", "game_revive_declined.txt");
    // The dialog has to be seen open first. Otherwise the later check that it is closed would also
    // pass if it had never been shown.
    run.runUntil(4.4);
    ASSERT_TRUE(active("revivedialog"));
    run.runUntil(4.7);
    EXPECT_EQ(box(), nullptr);
    EXPECT_FALSE(active("revivedialog"));
    EXPECT_TRUE(active("gameover"));
    EXPECT_EQ(run.engine().time().timeScale, 1.f);
    EXPECT_TRUE(logged("用户没达成复活奖励，游戏结束", false));
    EXPECT_GT(stored("gamepercent"), 0);
    EXPECT_EQ(errors(), "");
}

// From a fresh store through the whole game by taps alone: every level of
// the main line chosen on level select and finished with all its stars, the
// extra-lives advert when one life is left, the special door, the secret
// room and level, the credits, and back to level select with every tile open.
TEST_F(LevelScript, TheWholeGameIsPlayedFromAFreshStoreToEveryTileOpen) {
    app::HeadlessRun& run = open(options("start", kLevels + "whole_game.txt"));
    platform::Engine& engine = run.engine();
    std::vector<std::string> scenes;
    // Samples the scene name twice a second and records it only when it changes. A scene shorter
    // than half a second could be missed, and reloading the same scene leaves no extra entry.
    // Steps of 0.5 are exact in a double, so the last sample falls at 391.5 without drift.
    for (double t = 0; t < 392; t += 0.5) {
        run.runUntil(t);
        // Copied into a string, since the next runUntil may load another scene.
        const std::string scene(engine.sceneName());
        if (scenes.empty() || scenes.back() != scene) scenes.push_back(scene);
    }
    run.runUntil(392);
    // "level7" is listed twice: the first visit returns to level select, the second leaves through
    // the special door to "hide".
    EXPECT_EQ(scenes,
              (std::vector<std::string>{"start",       "login",      "levelselect", "game",   "levelselect", "level2",
                                        "levelselect", "level1",     "levelselect", "level3", "levelselect", "level4",
                                        "levelselect", "level5",     "levelselect", "level8", "levelselect", "level6",
                                        "levelselect", "level7",     "levelselect", "level7", "hide",        "level9",
                                        "thanks",      "levelselect"}));
    ASSERT_EQ(engine.sceneName(), "levelselect");
    for (const char* tile : {"first", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"}) {
        platform::GameObject* b = engine.world().findByPath(std::string("Canvas/levels/") + tile);
        ASSERT_NE(b, nullptr) << tile;
        EXPECT_TRUE(b->getComponent<platform::Button>()->enabled()) << tile;
        // A tile without an "enable" child has no lock image to check.
        if (platform::GameObject* lock = b->findChild("enable")) {
            EXPECT_FALSE(lock->getComponent<platform::Image>()->enabled()) << tile;
        }
    }
    for (const gameplay::LevelRule& rule : gameplay::levelTable()) {
        const std::string scene(rule.scene);
        EXPECT_EQ(stored(scene + "percent"), 100) << scene;
        // Finishing gives the first star, and each further task that has a counter adds one. A row
        // with a counter for task2 and none for task3 gives 1 + 1 + 0 = 2. The comparison below
        // relies on task2 being filled before task3.
        const int stars =
            1 + (rule.task2.counter != gameplay::Counter::None) + (rule.task3.counter != gameplay::Counter::None);
        for (int task = 1; task <= 3; ++task)
            EXPECT_EQ(stored(scene + "task" + std::to_string(task)), task <= stars ? 1 : -1)
                << scene << " task " << task;
    }
    for (const auto& flag : progress::kLevelFlags) EXPECT_EQ(stored(std::string(flag.name)), 1) << flag.name;
    // Eleven lives spent (ten tiles, the credits), two won by the advert.
    EXPECT_TRUE(logged("发送增加体力视频广告请求", false));
    // Nine spends take the initial 10 lives down to 1, the advert lifts them to 3, and the last
    // two spends leave 1.
    EXPECT_EQ(stored("life"), 1);
    EXPECT_EQ(errors(), "");
}

TEST_F(LevelScript, TheSpecialDoorLeadsIntoTheSecretRoom) {
    app::HeadlessRun& run = start("level7", "level7_secret_door.txt");
    run.runUntil(13);
    // Still in the level with a living box at 13 s, so the change of scene seen at 17 s comes from
    // the door and not from a death before it.
    ASSERT_EQ(run.engine().sceneName(), "level7");
    const gameplay::Box* before = box();
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(before->isplayerdead);
    run.runUntil(17);
    EXPECT_EQ(run.engine().sceneName(), "hide");
    EXPECT_EQ(stored("level7task1"), -1) << "the level is left, not finished";
    EXPECT_EQ(errors(), "");
}

TEST_F(LevelScript, LivesSpentInOneRunComeBackOnTheWallClockInTheNext) {
    const fs::path script = dir_ / "spend.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before a run opens it.
    std::ofstream(script) << "0.1 call LifeManager removelife\n0.2 call LifeManager removelife\n"
                             "0.3 call LifeManager removelife\n";
    // Plays one session with its wall clock set to the given time. One second is enough for the
    // script's last call at 0.3 s. The run stays open after quitting so that its store can still
    // be checked.
    const auto runAt = [&](const char* clock, const std::string& input) {
        app::RunOptions o = options("game", input);
        o.clock = clock;
        open(o);
        run_->runUntil(1);
        run_->engine().applicationQuit();
    };
    runAt("2026-12-23 10:00:00", script.string());
    // An empty store counts as 10 lives, and the script spends three.
    EXPECT_EQ(stored("life"), 7);
    EXPECT_EQ(store().getString("lasttime", ""), "2026-12-23 10:00:00");
    // The first run is torn down before the next one opens, so the lives reach it through what was
    // saved and not through live objects.
    run_.reset();

    // Eleven minutes later: two whole intervals have passed, the rest is dropped.
    runAt("2026-12-23 10:11:00", "");
    // 660 s hold two whole intervals of 300 s, so 7 + 2 = 9. The 60 s left over are lost because
    // "lasttime" becomes the present moment, not 10:10:00.
    EXPECT_EQ(stored("life"), 9);
    EXPECT_EQ(store().getString("lasttime", ""), "2026-12-23 10:11:00");
    EXPECT_EQ(errors(), "");
}

}  // namespace
