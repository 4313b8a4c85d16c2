// What the settings store's SQLite files share: handles that close
// themselves, the type column's numbers, error texts and the reading of one
// stored value. Internal to platform/sqlite.
#pragma once

#include "platform/core/settings_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::sqlitestore {

namespace fs = std::filesystem;

// Opening may wait a little for another process (a second game window, an
// external reader recovering the WAL); frames must not.
inline constexpr int kOpenLockWaitMs = 1000;

// The type column; stored in every file, so never renumbered.
inline constexpr int kTypeInt = 0;
inline constexpr int kTypeFloat = 1;
inline constexpr int kTypeText = 2;

inline constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

std::string utf8(const fs::path& path);
fs::path withSuffix(const fs::path& path, const std::string& suffix);
// Anything there at all, a dangling link included; unknown counts as taken.
bool occupied(const fs::path& path);
std::string describe(int rc, sqlite3* db);
// Whether an error while opening and checking says the file itself is bad
// (and so is moved aside) rather than the moment or the machine.
bool isFileFault(int rc);
// Whether an error says the bytes are wrong, whoever reads them; the others
// (a file that cannot be opened or read, say) may be about who reads them.
bool isDamage(int rc);
StmtPtr prepare(sqlite3* db, const char* sql, int& rc, bool keep = false);
// Steps to the end and resets; SQLITE_OK when it ran through.
int runToEnd(sqlite3_stmt* stmt);
std::string columnText(sqlite3_stmt* stmt, int column);
std::string toLower(std::string text);
// The value of a row whose type and value are in columns `at` and `at + 1`;
// nullopt, with why, when the row holds no value of the store's kinds.
std::optional<StoredValue> decodeValue(sqlite3_stmt* row, int at, std::string& why);
// Floats by their bits, so that NaN is itself and -0 is not 0.
bool sameStored(const StoredValue& a, const StoredValue& b);

}  // namespace platform::sqlitestore
