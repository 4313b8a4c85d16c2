// Every committed level and flow script, played to its end in-process. The
// sanitizer build runs this too, so every path a script plays (deaths,
// revives, removals inside contact handlers) is played under it; a script
// added to the folder without a row here fails the first test.
#include "support/headless_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kLevels = fs::path(VELNOR_TEST_DATA) / "levels";

struct CommittedScript {
    const char* file;
    const char* scene;
    double seconds;
    const char* percentKey;  // what the attempt stored at its end
    int percent;
    const char* allowedError;  // the one error line the script causes on purpose, or ""
};

const std::vector<CommittedScript> kScripts = {
    {"game_finish.txt", "game", 15, "gamepercent", 100, ""},
    {"game_revive_declined.txt", "game", 6, "gamepercent", 24, ""},
    {"game_revive_then_game_over.txt", "game", 13, "gamepercent", 28, "missing object \"ADManager\""},
    {"game_revive_then_wall_death.txt", "game", 13, "gamepercent", 33, "missing object \"ADManager\""},
    {"level2_three_stars.txt", "level2", 26, "level2percent", 100, ""},
    {"level3_finish.txt", "level3", 31, "level3percent", 100, ""},
    {"new_player_flow.txt", "start", 30, "gamepercent", 100, ""},
};

void PrintTo(const CommittedScript& s, std::ostream* out) { *out << s.file; }

TEST(CommittedScripts, EveryScriptInTheFolderHasARow) {
    std::set<std::string> listed;
    for (const auto& s : kScripts) listed.insert(s.file);
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kLevels))
        if (entry.path().extension() == ".txt") present.insert(entry.path().filename().string());
    EXPECT_EQ(present, listed);
}

class CommittedScriptRun : public enginetest::HeadlessScriptTest,
                           public ::testing::WithParamInterface<CommittedScript> {};

TEST_P(CommittedScriptRun, PlaysToItsEndWithOnlyTheErrorsItMeans) {
    const CommittedScript& s = GetParam();
    app::HeadlessRun& run = open(options(s.scene, (kLevels / s.file).string()));
    run.runUntil(s.seconds);
    EXPECT_EQ(run.frames(), static_cast<std::int64_t>(s.seconds * 60 + 0.5)) << "the game quit early";
    EXPECT_EQ(stored(s.percentKey), s.percent);
    for (const auto& e : log_.entries) {
        if (!e.isError) continue;
        const bool allowed = *s.allowedError && e.text.find(s.allowedError) != std::string::npos;
        EXPECT_TRUE(allowed) << e.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, CommittedScriptRun, ::testing::ValuesIn(kScripts), [](const auto& param) {
    std::string name = fs::path(param.param.file).stem().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
