// The settings store's backend on disk: one SQLite file.
//
// Layout: one table, settings(key TEXT PRIMARY KEY, type INTEGER NOT NULL,
// value), type 0 = int (INTEGER), 1 = float (REAL, widened to double, so it
// reads back bit-exact), 2 = text (TEXT, UTF-8 as given).
//
// Costs and durability:
// - The file is in WAL mode. A frame commit is one transaction with
//   synchronous=NORMAL: no fsync, tens of microseconds, and it survives the
//   process being killed. A durable commit runs with synchronous=FULL.
// - SQLite's own checkpoint is off, because it lands inside a frame's commit
//   and stalls it for milliseconds. An engine thread with its own connection
//   runs PASSIVE checkpoints instead, which never wait for the game's writes.
//
// Failures never reach the game:
// - A file that is not a database, fails quick_check, holds a settings table
//   of another shape or cannot be read is moved aside to <name>.corrupt-<N>
//   (with its -wal, -shm and -journal companions), never deleted; one error
//   line says what and where, and a fresh store starts at the same path.
// - If no store can be opened (a read-only folder, say) the backend keeps
//   nothing and the game runs on in memory. A read-only store file is read
//   but not written.
// - A failed commit logs an error line; its values are tried again with the
//   next commit.
//
// Only the thread that opened the backend may call it; the log is only
// written from that thread.
#pragma once

#include "platform/core/log.h"
#include "platform/core/settings_store.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform {

struct SqliteStoreOptions {
    // The checkpoint thread wakes after this many commits or this long after
    // its last run, whichever comes first.
    std::uint32_t checkpointEveryCommits = 1000;
    std::chrono::milliseconds checkpointEvery{3000};
    // How long a commit waits for another process's write lock before it
    // fails (and is tried again with the next commit). Kept short: the main
    // thread waits.
    std::chrono::milliseconds lockWait{50};
};

class SqliteStoreBackend final : public StoreBackend {
public:
    SqliteStoreBackend(std::filesystem::path file, Log& log, const SqliteStoreOptions& options = {});
    ~SqliteStoreBackend() override;
    SqliteStoreBackend(const SqliteStoreBackend&) = delete;
    SqliteStoreBackend& operator=(const SqliteStoreBackend&) = delete;

    std::vector<StoredEntry> loadAll() override;
    void commit(const std::vector<StoredEntry>& changed, bool durable) override;

    // False when changes are not kept (no store could be opened, or the file
    // is read-only).
    bool keepsChanges() const;
    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log);
std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log,
                                              const SqliteStoreOptions& options);

}  // namespace platform
