// The shipped levels played by their committed input scripts in the headless
// runner, in-process so the scene can be looked at while a script plays.
#include "app/headless_run.h"
#include "gameplay/box.h"
#include "gameplay/game_manager.h"
#include "support/headless_fixture.h"
#include "progress/stored_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kLevels = std::string(VELNOR_TEST_DATA) + "/levels/";

class LevelScript : public enginetest::HeadlessScriptTest {
protected:
    app::HeadlessRun& start(const std::string& scene, const std::string& script) {
        return open(options(scene, kLevels + script));
    }
    gameplay::Box* box() {
        platform::GameObject* body = find("playerbody");
        return body ? body->getComponent<gameplay::Box>() : nullptr;
    }
};

struct Finish {
    const char* scene;
    const char* script;
    double seconds;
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
    for (int task = 1; task <= 3; ++task)
        EXPECT_EQ(stored(scene + "task" + std::to_string(task)), task <= f.tasks ? 1 : -1) << "task " << task;
    EXPECT_TRUE(active("gamefinished"));
    EXPECT_TRUE(active("gametaskpanel"));
    EXPECT_FALSE(active("gameover"));
    EXPECT_EQ(box(), nullptr) << "the box is removed at the end point";
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Levels, FinishingScripts,
                         ::testing::Values(Finish{"game", "game_finish.txt", 15, "level0", 1},
                                           Finish{"level2", "level2_three_stars.txt", 26, "level1", 3},
                                           Finish{"level3", "level3_finish.txt", 31, "level3", 1}),
                         [](const auto& param) { return std::string(param.param.scene); });

TEST_F(LevelScript, TheCoinLevelKeepsItsBestCountAndReportsIt) {
    app::HeadlessRun& run = start("level2", "level2_three_stars.txt");
    run.runUntil(26);
    const int coins = stored("currentcoins");
    EXPECT_GE(coins, 110);
    EXPECT_EQ(stored("bestcoinnumber"), coins);
    EXPECT_TRUE(logged("score " + std::to_string(coins) + " reported to \"bestcoins\"", false));
    EXPECT_EQ(stored("COINS"), 0);
}

TEST_F(LevelScript, AReviveCentresTheBoxAfterTheCountdownAndASecondDeathEndsTheAttempt) {
    app::HeadlessRun& run = start("game", "game_revive_then_game_over.txt");
    platform::Engine& engine = run.engine();

    // First death: paused, dialog open, the box still there and frozen.
    run.runUntil(4.4);
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isplayerdead);
    EXPECT_TRUE(box()->ifcolliderthedoor);
    EXPECT_EQ(engine.time().timeScale, 0.f);
    EXPECT_TRUE(active("revivedialog"));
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
    EXPECT_EQ(stored("gamepercent"), manager->currentlevelpercent);
    EXPECT_EQ(stored("gametask1"), -1);
}

TEST_F(LevelScript, DecliningTheReviveEndsTheAttemptAtOnce) {
    app::HeadlessRun& run = start("game", "game_revive_declined.txt");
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

TEST_F(LevelScript, LivesSpentInOneRunComeBackOnTheWallClockInTheNext) {
    const fs::path script = dir_ / "spend.txt";
    std::ofstream(script) << "0.1 call LifeManager removelife\n0.2 call LifeManager removelife\n"
                             "0.3 call LifeManager removelife\n";
    const auto runAt = [&](const char* clock, const std::string& input) {
        app::RunOptions o = options("game", input);
        o.clock = clock;
        open(o);
        run_->runUntil(1);
        run_->engine().applicationQuit();
    };
    runAt("2026-12-23 10:00:00", script.string());
    EXPECT_EQ(stored("life"), 7);
    EXPECT_EQ(store().getString("lasttime", ""), "2026-12-23 10:00:00");
    run_.reset();

    // Eleven minutes later: two whole intervals have passed, the rest is dropped.
    runAt("2026-12-23 10:11:00", "");
    EXPECT_EQ(stored("life"), 9);
    EXPECT_EQ(store().getString("lasttime", ""), "2026-12-23 10:11:00");
    EXPECT_EQ(errors(), "");
}

}  // namespace
