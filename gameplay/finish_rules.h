// What finishing a play scene earns, read from the level table: the row of
// the scene and the test of one of its star tasks against the counters the
// level's objects stored during the attempt.
#pragma once

#include "gameplay/level_table.h"
#include "platform/core/settings_store.h"

#include <string_view>

namespace gameplay {

using FinishRule = LevelRule;

// The row for a scene, or nothing for a scene that is not a play scene.
inline const FinishRule* finishRuleFor(std::string_view scene) { return levelRuleFor(scene); }

// Whether the stored counter passes the task (an absent value reads as its
// key's default); a task with no counter never passes.
bool taskEarned(const Task& task, const platform::SettingsStore& store);

}  // namespace gameplay
