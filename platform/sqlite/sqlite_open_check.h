// Opening the settings store's file and checking it before it is trusted,
// and moving a damaged one aside. Internal to platform/sqlite.
#pragma once

#include "platform/sqlite/sqlite_support.h"

#include <string>
#include <vector>

namespace platform::sqlitestore {

struct Opened {
    DbPtr db;
    bool fileFault = false;            // meaningful when db is null
    bool damaged = false;              // the bytes failed a check (and so fileFault)
    std::string what;                  // what went wrong, or a warning next to a usable db
    std::vector<StoredEntry> rescued;  // when damaged: what could still be read
    bool readOnly = false;
    bool hasTable = false;
    bool wal = false;
};

enum class Access { ReadWrite, ReadOnly };

Opened openChecked(const fs::path& file, Access access);

struct Moved {
    bool ok = false;
    fs::path target;
    std::string error;
};

// Renames the file and its companions to the first <name>.corrupt-<N> that
// none of them uses, so an earlier bad file is never overwritten.
Moved moveAside(const fs::path& file);

}  // namespace platform::sqlitestore
