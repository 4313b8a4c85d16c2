// Replacing a file so that it holds, after any crash or failure, either its
// old content or the whole new content, never a part: the text goes to a new
// temporary file in the same folder, is synced, is renamed over the file,
// and the folder is synced so the rename itself lasts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Writes `text` as `file` (made with mode 0644 less the umask). Returns an
// empty text on success, otherwise why it failed; then the old file is
// untouched (unless only the folder's sync failed, after the rename) and the
// temporary file is gone. No descriptor stays open on any path. The folder
// must exist. `sync` stands in for fsync(2), for tests.
std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view text,
                                  const std::function<int(int fd)>& sync = {});
// The same for binary content.
inline std::string replaceFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    return replaceFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace platform
