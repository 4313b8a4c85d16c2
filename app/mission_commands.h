// `velnor missions dump FILE` and `velnor missions write FILE`: the mission
// data file as one line of JSON, for support, tests and hand edits.
//
//   {"root":"list","capacity":N,"size":N,"version":N,"missions":[M,...]}
//   M = {"ID":n,"capacity":n,"size":n,"version":n,"levels":[L,...]}  or null
//   L = {"ID":n,"isLocked":true|false}                                or null
//
// "missions" and "levels" hold a list's first `size` entries; a mission
// without a level list has null for its four list keys. A record the file
// refers to twice is written out in full at each place.
#pragma once

#include "progress/data_manager.h"

#include <functional>
#include <string>
#include <string_view>

namespace app {

// The JSON line (without its line end), handed to `out` in pieces.
void writeMissionsJson(const progress::DataManager::MissionList& missions,
                       const std::function<void(std::string_view)>& out);
std::string missionsJson(const progress::DataManager::MissionList& missions);

// The missions the JSON describes, or nothing with `error` naming the part
// that is wrong.
progress::DataManager::MissionListPtr parseMissionsJson(std::string_view text, std::string& error);

// 0, or 1 with the reason on standard error.
int missionsDump(const std::string& file);
// Reads the JSON from standard input.
int missionsWrite(const std::string& file);

}  // namespace app
