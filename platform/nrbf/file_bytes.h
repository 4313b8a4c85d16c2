// Whole files as bytes, for the codec's callers: read one, and replace one
// so that a crash at any moment leaves either the old file or the new one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

bool fileExists(const std::string& path);

// The file's bytes, or nothing with `error` saying why (it names the path).
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path, std::string& error);

// Writes a temporary file beside `path`, flushes it to the disk, renames it
// over `path` and flushes the folder. False, with `error` set, when any step
// fails: before the rename `path` is untouched; only the last step, the
// folder's flush, fails with the new file already in place.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace platform
