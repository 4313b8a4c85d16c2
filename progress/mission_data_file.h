// The mission data file's format: the missions as one .NET object graph in
// the [MS-NRBF] binary format, as BinaryFormatter writes a
// List<DataManager+MissionData> (so that a peer program reads it as its own).
#pragma once

#include "platform/nrbf/nrbf_graph.h"
#include "progress/data_manager.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace progress {

// The library name written into the file; reading accepts any.
inline constexpr const char* kMissionLibrary = "ShaftGame, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

const platform::nrbf::Schema& missionSchema();

// The file's missions, or nothing with `error` saying what was refused and at
// which byte. An object the file refers to twice is one shared record here.
DataManager::MissionListPtr decodeMissions(std::span<const std::uint8_t> bytes, std::string& error);

// The file's bytes. Every list of capacity 0 refers to one empty array of its
// element type, as every new List<T> does. Throws std::invalid_argument for a
// list whose capacity is less than its count.
std::vector<std::uint8_t> encodeMissions(const DataManager::MissionList& missions);

}  // namespace progress
