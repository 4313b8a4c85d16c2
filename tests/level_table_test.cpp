// The level table: its JSON copy, which the scene generators read, holds the
// same rows; the unlock order chains every play scene; and the rules that
// used to compare scene names read their answers from it.
#include "gameplay/level_table.h"
#include "gameplay/finish_rules.h"
#include "progress/stored_keys.h"
#include "support/engine_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using gameplay::Compare;
using gameplay::Counter;
using gameplay::LevelRule;
using gameplay::Task;
using nlohmann::json;

std::string counterKey(Counter c) {
    switch (c) {
        case Counter::None: return "";
        case Counter::Coins: return std::string(progress::kCurrentcoins.name);
        case Counter::DartHitsLeft: return std::string(progress::kDarthit.name);
        case Counter::Bubbles: return std::string(progress::kBubblehitcount.name);
        case Counter::LevelSeconds: return std::string(progress::kTimecount.name);
    }
    return "?";
}

json taskJson(const Task& t) {
    if (t.counter == Counter::None) return nullptr;
    const char* compare = t.compare == Compare::AtLeast ? ">=" : t.compare == Compare::Exactly ? "==" : "<=";
    return {{"counter", counterKey(t.counter)}, {"compare", compare}, {"at", t.threshold}};
}

// The table as its JSON copy writes it.
json tableJson() {
    json rows = json::array();
    for (const LevelRule& r : gameplay::levelTable())
        rows.push_back({{"scene", r.scene},
                        {"number", r.number},
                        {"descending", r.descending},
                        {"coinGoal", r.coinGoal},
                        {"tapHint", r.tapHint},
                        {"secret", r.secret},
                        {"task2", taskJson(r.task2)},
                        {"task3", taskJson(r.task3)},
                        {"unlockFlag", progress::kLevelFlags.at(static_cast<std::size_t>(r.unlockFlag)).name},
                        {"unlockBeforeTask1", r.unlockBeforeTask1},
                        {"achievement", r.achievement},
                        {"next", r.next}});
    return {{"levels", rows}};
}

TEST(LevelTable, TheGeneratorsCopyHoldsTheSameRows) {
    const std::string path = std::string(VELNOR_TEST_DATA) + "/../../tools/level_table.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    const json copy = json::parse(text.str(), nullptr, false);
    ASSERT_FALSE(copy.is_discarded()) << path << " is not JSON";
    EXPECT_EQ(copy, tableJson()) << path << " must hold the rows of gameplay/level_table.cpp:\n" << tableJson().dump(2);
}

TEST(LevelTable, EveryPlaySceneHasOneRowAndTheNextButtonsChainTheMainLineInTheUnlockOrder) {
    const auto table = gameplay::levelTable();
    std::set<std::string_view> scenes;
    for (const LevelRule& r : table) scenes.insert(r.scene);
    EXPECT_EQ(scenes, (std::set<std::string_view>(progress::kPlayScenes.begin(), progress::kPlayScenes.end())));
    ASSERT_EQ(table.size(), scenes.size()) << "one row per scene";

    // From the first level, "next" visits every level of the main line once,
    // by number, and each level sets the flag that opens the one after it on
    // level select; the last leads out of play. The secret level, the last
    // number, is no level's next: only the special door leads there.
    const LevelRule* at = gameplay::levelRuleFor("game");
    const int mainLine = static_cast<int>(table.size()) - 1;
    for (int number = 1; number <= mainLine; ++number) {
        ASSERT_NE(at, nullptr) << "level " << number;
        EXPECT_EQ(at->number, number) << at->scene;
        EXPECT_EQ(at->unlockFlag, number - 1) << at->scene;
        EXPECT_FALSE(at->secret) << at->scene;
        at = gameplay::levelRuleFor(at->next);
    }
    EXPECT_EQ(at, nullptr) << "the main line's last level leads out of play";
    const LevelRule* secret = gameplay::levelRuleFor("level9");
    EXPECT_TRUE(secret->secret);
    EXPECT_EQ(secret->number, mainLine + 1);
    EXPECT_EQ(secret->unlockFlag, mainLine);
    for (const LevelRule& r : table) EXPECT_NE(r.next, "level9") << r.scene;
    EXPECT_EQ(secret->next, "thanks");
    EXPECT_EQ(gameplay::levelRuleFor("level7")->next, "thanks");
    EXPECT_EQ(gameplay::levelRuleFor("levelselect"), nullptr);
}

TEST(LevelTable, SceneRulesComeFromTheRows) {
    struct Case {
        const char* scene;
        bool descending;
        int coinGoal;
        bool tapHint;
    };
    const Case cases[] = {{"game", false, 0, true},   {"level1", false, 0, false}, {"level2", false, 50, false},
                          {"level3", true, 0, false}, {"level9", false, 0, false}, {"levelselect", false, 0, false},
                          {"", false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        EXPECT_EQ(gameplay::isDescending(c.scene), c.descending);
        EXPECT_EQ(gameplay::coinGoalOf(c.scene), c.coinGoal);
        EXPECT_EQ(gameplay::isCoinLevel(c.scene), c.coinGoal > 0);
        EXPECT_EQ(gameplay::showsTapHint(c.scene), c.tapHint);
    }
}

TEST(LevelTable, ATaskReadsItsCounterWithTheKeysDefault) {
    struct Case {
        Task task;
        const char* key;
        std::optional<float> stored;  // written as an int unless the key holds a float
        bool earned;
    };
    const Case cases[] = {
        {{Counter::Coins, Compare::AtLeast, 100}, "currentcoins", 100, true},
        {{Counter::Coins, Compare::AtLeast, 100}, "currentcoins", 99, false},
        {{Counter::DartHitsLeft, Compare::Exactly, 10}, "darthit", 10, true},
        {{Counter::DartHitsLeft, Compare::Exactly, 10}, "darthit", 11, false},
        {{Counter::DartHitsLeft, Compare::AtLeast, 5}, "darthit", std::nullopt, false},
        {{Counter::Bubbles, Compare::AtLeast, 1}, "bubblehitcount", 1, true},
        {{Counter::LevelSeconds, Compare::AtMost, 100}, "timecount", 100.f, true},
        {{Counter::LevelSeconds, Compare::AtMost, 100}, "timecount", 100.01f, false},
        {{Counter::LevelSeconds, Compare::AtMost, 100}, "timecount", std::nullopt, false},  // 1000 when absent
        {{Counter::None, Compare::AtLeast, 0}, "currentcoins", 5, false},
    };
    for (const Case& c : cases) {
        platform::SettingsStore store;
        if (c.stored) {
            if (std::string_view(c.key) == "timecount") store.setFloat(c.key, *c.stored);
            else store.setInt(c.key, static_cast<int>(*c.stored));
        }
        EXPECT_EQ(gameplay::taskEarned(c.task, store), c.earned)
            << c.key << " " << (c.stored ? std::to_string(*c.stored) : "absent");
    }
}

// One CurrentLevelRule held across scene loads, as a component that lives
// through them would hold it: every load, a retry of the same scene
// included, gives the row of the scene now loaded.
class CurrentLevelRuleTest : public enginetest::EngineFixture {};

TEST_F(CurrentLevelRuleTest, FollowsEverySceneLoad) {
    for (const char* scene : {"game", "level3", "levelselect"}) scenes.add(scene, R"({"objects": []})");
    struct Step {
        const char* scene;
        bool descending;
        bool tapHint;
        bool playScene;
    };
    const Step steps[] = {{"game", false, true, true},
                          {"level3", true, false, true},
                          {"level3", true, false, true},  // a retry
                          {"levelselect", false, false, false},
                          {"game", false, true, true}};
    gameplay::CurrentLevelRule rule;
    EXPECT_EQ(rule.get(engine()), nullptr);  // nothing loaded yet
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scene);
        ASSERT_TRUE(engine().loadSceneNow(s.scene));
        for (int ask = 0; ask < 2; ++ask) {
            const LevelRule* row = rule.get(engine());
            ASSERT_EQ(row != nullptr, s.playScene);
            if (row) {
                EXPECT_EQ(row->scene, s.scene);
            }
            EXPECT_EQ(rule.descending(engine()), s.descending);
            EXPECT_EQ(rule.tapHint(engine()), s.tapHint);
        }
    }
}

}  // namespace
