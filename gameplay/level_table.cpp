/*
 * Holds the fixed table of play scenes and answers questions about a scene by searching it by
 * name. The single-question functions go through levelRuleFor and turn a missing row into false or
 * 0, so callers can ask about a scene that is not in the table. CurrentLevelRule keeps the row it
 * found until the engine's load count changes, which spares per-frame callers the search.
 */
#include "gameplay/level_table.h"

#include "platform/core/engine.h"

#include <array>

namespace gameplay {

namespace {

// The default counter is None, which taskEarned rejects before it looks at the threshold.
constexpr Task kNever{};
constexpr Task atLeast(Counter c, int n) { return {c, Compare::AtLeast, n}; }
constexpr Task exactly(Counter c, int n) { return {c, Compare::Exactly, n}; }
constexpr Task atMost(Counter c, int n) { return {c, Compare::AtMost, n}; }

// scene, number, descending, coin goal, tap hint, secret, task 2, task 3,
// unlock flag, unlock before task 1, achievement, next.
constexpr std::array<LevelRule, 10> kLevels{{
    {"game", 1, false, 0, true, false, kNever, kNever, 0, true, "pardimquest1", "level2"},
    {"level2", 2, false, 50, false, false, atLeast(Counter::Coins, 100), atLeast(Counter::Coins, 110), 1, false,
     "pardimquest2", "level1"},
    {"level1", 3, false, 0, false, false, atLeast(Counter::DartHitsLeft, 5), exactly(Counter::DartHitsLeft, 10), 2,
     false, "pardimquest3", "level3"},
    {"level3", 4, true, 0, false, false, atLeast(Counter::Bubbles, 1), atLeast(Counter::Bubbles, 2), 3, false,
     "pardimquest4", "level4"},
    {"level4", 5, false, 0, false, false, atMost(Counter::LevelSeconds, 100), kNever, 4, false, "pardimquest5",
     "level5"},
    {"level5", 6, false, 0, false, false, kNever, kNever, 5, false, "pardimquest6", "level8"},
    {"level8", 7, false, 0, false, false, kNever, kNever, 6, false, "pardimquest7", "level6"},
    {"level6", 8, false, 0, false, false, atLeast(Counter::Bubbles, 1), atLeast(Counter::Bubbles, 2), 7, false,
     "pardimquest8", "level7"},
    // The last level of the main line leads to the credits: the secret level
    // is reached only through the special door.
    {"level7", 9, false, 0, false, false, kNever, kNever, 8, false, "pardimquest9", "thanks"},
    {"level9", 10, false, 0, false, true, kNever, kNever, 9, true, "", "thanks"},
}};

}  // namespace

// The rows have static storage, so this span and the pointers from levelRuleFor stay valid for the
// whole run.
std::span<const LevelRule> levelTable() { return kLevels; }

const LevelRule* levelRuleFor(std::string_view scene) {
    for (const LevelRule& rule : kLevels)
        if (rule.scene == scene) return &rule;
    return nullptr;
}

bool isDescending(std::string_view scene) {
    const LevelRule* rule = levelRuleFor(scene);
    return rule && rule->descending;
}

// A goal above 0 is the whole test, so giving another row a goal makes it a coin level too.
bool isCoinLevel(std::string_view scene) { return coinGoalOf(scene) > 0; }

int coinGoalOf(std::string_view scene) {
    const LevelRule* rule = levelRuleFor(scene);
    return rule ? rule->coinGoal : 0;
}

const LevelRule* CurrentLevelRule::get(const platform::Engine& engine) {
    // Compares load counts, not names, so reloading the same scene also searches again. A null row
    // is kept like any other: a scene outside the table costs one search per load.
    if (loads_ != engine.sceneLoads()) {
        loads_ = engine.sceneLoads();
        rule_ = levelRuleFor(engine.sceneName());
    }
    return rule_;
}

bool showsTapHint(std::string_view scene) {
    const LevelRule* rule = levelRuleFor(scene);
    return rule && rule->tapHint;
}

}  // namespace gameplay
