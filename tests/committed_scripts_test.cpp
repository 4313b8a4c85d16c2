// Every committed level and flow script, played to its end in-process. The
// sanitizer build runs this too, so every path a script plays (deaths,
// revives, removals inside contact handlers) is played under it; a script
// added to the folder without a row here fails the first test. What a script
// leaves in the store is checked against the level table: the level's
// percentage, its task flags as the table's rules grade the counters the run
// stored, and the unlock flag the table names.
#include "gameplay/level_table.h"
#include "platform/headless/input_script.h"
#include "progress/stored_keys.h"
#include "support/headless_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gameplay::Counter;
using gameplay::LevelRule;
using gameplay::Task;

const fs::path kLevels = fs::path(VELNOR_TEST_DATA) / "levels";

struct CommittedScript {
    const char* file;
    const char* scene;  // where the run starts
    double seconds;
    const char* level;         // the play scene whose result the script leaves last
    int percent;               // that level's stored percentage
    int stars;                 // its task flags set; 0 when it is not finished
    const char* allowedError;  // the one error line the script causes on purpose, or ""
};

const std::vector<CommittedScript> kScripts = {
    {"game_finish.txt", "game", 15, "game", 100, 1, ""},
    {"game_revive_declined.txt", "game", 6, "game", 24, 0, ""},
    {"game_revive_then_game_over.txt", "game", 13, "game", 28, 0, "missing object \"ADManager\""},
    {"game_revive_then_wall_death.txt", "game", 13, "game", 33, 0, "missing object \"ADManager\""},
    {"level2_three_stars.txt", "level2", 26, "level2", 100, 3, ""},
    {"level1_three_stars.txt", "level1", 36, "level1", 100, 3, ""},
    {"level1_dart_hits.txt", "level1", 37, "level1", 100, 2, ""},
    {"level3_finish.txt", "level3", 31, "level3", 100, 1, ""},
    {"level3_three_stars.txt", "level3", 32, "level3", 100, 3, ""},
    {"level4_two_stars.txt", "level4", 58, "level4", 100, 2, ""},
    {"level5_finish.txt", "level5", 37, "level5", 100, 1, ""},
    {"level8_finish.txt", "level8", 41, "level8", 100, 1, ""},
    {"level6_three_stars.txt", "level6", 39, "level6", 100, 3, ""},
    {"level7_finish.txt", "level7", 34, "level7", 100, 1, ""},
    {"level7_secret_door.txt", "level7", 17, "level7", -1, 0, ""},
    {"level9_finish.txt", "level9", 41, "level9", 100, 1, ""},
    {"new_player_flow.txt", "start", 30, "game", 100, 1, ""},
    {"whole_game.txt", "start", 392, "level9", 100, 1, ""},
};

void PrintTo(const CommittedScript& s, std::ostream* out) { *out << s.file; }

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the run's stored counter passes a task of the level table.
bool passes(const Task& task, const platform::SettingsStore& store) {
    double value = 0;
    switch (task.counter) {
        case Counter::None: return false;
        case Counter::Coins: value = progress::read(store, progress::kCurrentcoins); break;
        case Counter::DartHitsLeft: value = progress::read(store, progress::kDarthit); break;
        case Counter::Bubbles: value = progress::read(store, progress::kBubblehitcount); break;
        case Counter::LevelSeconds: value = progress::read(store, progress::kTimecount); break;
    }
    switch (task.compare) {
        case gameplay::Compare::AtLeast: return value >= task.threshold;
        case gameplay::Compare::Exactly: return value == task.threshold;
        case gameplay::Compare::AtMost: return value <= task.threshold;
    }
    return false;
}

int maxStars(const LevelRule& rule) {
    return 1 + (rule.task2.counter != Counter::None) + (rule.task3.counter != Counter::None);
}

TEST(CommittedScripts, EveryScriptInTheFolderHasARow) {
    std::set<std::string> listed;
    for (const auto& s : kScripts) listed.insert(s.file);
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kLevels))
        if (entry.path().extension() == ".txt") present.insert(entry.path().filename().string());
    EXPECT_EQ(present, listed);
}

// Every level is proven finishable by taps alone, and every star its rules
// allow is proven earnable.
TEST(CommittedScripts, EveryLevelIsFinishedByTapsAloneWithEveryStarItsRulesAllow) {
    for (const LevelRule& rule : gameplay::levelTable()) {
        SCOPED_TRACE(std::string(rule.scene));
        bool finished = false, allStars = false;
        for (const CommittedScript& s : kScripts) {
            if (s.scene != rule.scene || s.level != rule.scene || s.stars == 0) continue;
            std::string error;
            const auto script = platform::parseInputScript(read(kLevels / s.file), s.file, 60, error);
            ASSERT_TRUE(script) << error;
            const bool tapsOnly = std::all_of(script->events.begin(), script->events.end(),
                                              [](const auto& e) { return e.kind == platform::ScriptEvent::Kind::Tap; });
            if (!tapsOnly) continue;
            finished = true;
            allStars = allStars || s.stars == maxStars(rule);
        }
        EXPECT_TRUE(finished) << "no script finishes the level with taps alone";
        EXPECT_TRUE(allStars) << "no script earns its " << maxStars(rule) << " stars with taps alone";
    }
}

class CommittedScriptRun : public enginetest::HeadlessScriptTest,
                           public ::testing::WithParamInterface<CommittedScript> {};

TEST_P(CommittedScriptRun, PlaysToItsEndWithOnlyTheErrorsItMeans) {
    const CommittedScript& s = GetParam();
    app::HeadlessRun& run = open(options(s.scene, (kLevels / s.file).string()));
    run.runUntil(s.seconds);
    EXPECT_EQ(run.frames(), static_cast<std::int64_t>(s.seconds * 60 + 0.5)) << "the game quit early";
    for (const auto& e : log_.entries) {
        if (!e.isError) continue;
        const bool allowed = *s.allowedError && e.text.find(s.allowedError) != std::string::npos;
        EXPECT_TRUE(allowed) << e.text;
    }

    const std::string level = s.level;
    const LevelRule* rule = gameplay::levelRuleFor(level);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(stored(level + "percent"), s.percent);
    ASSERT_LE(s.stars, maxStars(*rule));
    for (int task = 1; task <= 3; ++task)
        EXPECT_EQ(stored(level + "task" + std::to_string(task)), task <= s.stars ? 1 : -1) << "task " << task;
    const std::string unlock = std::string(progress::kLevelFlags.at(static_cast<std::size_t>(rule->unlockFlag)).name);
    EXPECT_EQ(stored(unlock), s.stars > 0 ? 1 : -1) << unlock;
    if (s.stars > 0) {
        // The stars are the ones the table's tasks give the counters this run stored.
        const bool task2 = passes(rule->task2, store());
        EXPECT_EQ(s.stars, 1 + task2 + (task2 && passes(rule->task3, store())));
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, CommittedScriptRun, ::testing::ValuesIn(kScripts), [](const auto& param) {
    std::string name = fs::path(param.param.file).stem().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
