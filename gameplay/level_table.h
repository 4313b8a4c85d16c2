// The rules of every play scene in one table: which way the level goes, the
// coins its end point asks for, the star tasks its finish tests, the unlock
// flag and the achievement it earns, the level its next-level buttons open
// and the number the player knows it by. The rules look the loaded scene's
// name up here at each use (per-frame users through CurrentLevelRule).
//
// The scene generators read the same rows from tools/level_table.json, a
// copy of this table that a test keeps equal to it: edit both together.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {
class Engine;
}

namespace gameplay {

// What the level's objects stored during the attempt, as a task reads it.
enum class Counter : std::uint8_t {
    None,          // the task is never earned
    Coins,         // "currentcoins"
    DartHitsLeft,  // "darthit"
    Bubbles,       // "bubblehitcount"
    LevelSeconds,  // "timecount"
};
enum class Compare : std::uint8_t { AtLeast, Exactly, AtMost };

struct Task {
    Counter counter = Counter::None;
    Compare compare = Compare::AtLeast;
    int threshold = 0;
};

struct LevelRule {
    std::string_view scene;
    int number;         // shown to the player; the unlock order
    bool descending;    // the box falls toward the end point
    int coinGoal;       // coins the end point asks for; 0: none, and no coin rules
    bool tapHint;       // the scene shows the tap hint until 20%
    bool secret;        // reached through the hidden door, not from level select
    Task task2, task3;  // task 1 is the finish itself; task 3 only after task 2
    int unlockFlag;     // index into the flags "level0".."level9"
    bool unlockBeforeTask1;
    std::string_view achievement;  // empty: sign-in only
    std::string_view next;         // what the next-level buttons open

    // The coin level: only its end point counts, it keeps the best count,
    // and its game-over panel can say the coins were too few.
    bool coinLevel() const { return coinGoal > 0; }
};

// Every play scene, in the unlock order.
std::span<const LevelRule> levelTable();
// The row of a scene, or nothing for a scene that is not a play scene.
const LevelRule* levelRuleFor(std::string_view scene);

bool isDescending(std::string_view scene);
bool isCoinLevel(std::string_view scene);
// 0 outside the coin level.
int coinGoalOf(std::string_view scene);
bool showsTapHint(std::string_view scene);

// The row of the engine's current scene for a component that asks every
// frame: looked up by name again only after a scene load (a retry too).
class CurrentLevelRule {
public:
    const LevelRule* get(const platform::Engine& engine);
    bool descending(const platform::Engine& engine) {
        const LevelRule* rule = get(engine);
        return rule && rule->descending;
    }
    bool tapHint(const platform::Engine& engine) {
        const LevelRule* rule = get(engine);
        return rule && rule->tapHint;
    }

private:
    std::uint64_t loads_ = 0;  // sceneLoads() when looked up (0: nothing loaded, so no row)
    const LevelRule* rule_ = nullptr;
};

}  // namespace gameplay
