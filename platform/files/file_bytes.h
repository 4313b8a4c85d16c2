// Whole files as bytes: whether one is there, and what it holds (written
// through replaceFileAtomically, atomic_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

bool fileExists(const std::string& path);

// The file's bytes, or nothing with `error` saying why (it names the path).
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path, std::string& error);

}  // namespace platform
