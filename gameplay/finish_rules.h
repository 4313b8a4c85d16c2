// What finishing each play scene earns: the tasks (stars) tested against what
// the level's objects counted, the unlock flag the level-select screen reads,
// and the achievement reported. The unlock flag and the achievement number
// follow the unlock order, not the scene's name.
#pragma once

#include "platform/core/settings_store.h"

#include <string_view>

namespace gameplay {

struct FinishRule {
    std::string_view scene;
    int unlockFlag;  // index into "level0".."level9"
    // Tasks 2 and 3 (task 3 is tested only when task 2 passed); none: never.
    bool (*task2)(const platform::SettingsStore&);
    bool (*task3)(const platform::SettingsStore&);
    bool unlockBeforeTask1;
    bool keepsBestCoins;                 // the coin level records its best count
    std::string_view achievement;        // empty: sign-in only
};

// The row for a scene, or nothing for a scene that is not a play scene.
const FinishRule* finishRuleFor(std::string_view scene);

}  // namespace gameplay
