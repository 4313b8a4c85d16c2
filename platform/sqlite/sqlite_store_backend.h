// The settings store's backend on disk: one SQLite file.
//
// Layout: one table, settings(key TEXT PRIMARY KEY, type INTEGER NOT NULL,
// value), type 0 = int (INTEGER), 1 = float (REAL, widened to double, so it
// reads back bit-exact; NaN, which SQLite cannot hold, as NULL), 2 = text
// (TEXT, UTF-8 as given).
//
// Costs and durability:
// - The file is in WAL mode. A frame commit is one transaction with
//   synchronous=NORMAL: no fsync, tens of microseconds, and it survives the
//   process being killed. A durable commit runs with synchronous=FULL.
// - A frame commit appends one page to the WAL, so a new file takes 1 KB
//   pages (a file made with larger ones keeps them).
// - SQLite's own checkpoint is off, because it lands inside a frame's commit
//   and stalls it for milliseconds. An engine thread with its own connection
//   runs PASSIVE checkpoints instead, which never wait for the game's writes.
//
// Failures never reach the game:
// - A file that is not a database, fails integrity_check, holds a settings
//   table of another shape or cannot be read is moved aside to
//   <name>.corrupt-<N> (with its -wal, -shm and -journal companions), never
//   deleted, and a fresh store starts at the same path with every value that
//   could still be read from the bad file; one error line says what and where.
// - A good file that cannot be written (a read-only folder, say) is read
//   where it lies and not written; one error line says so. If no store can
//   be opened at all the backend keeps nothing and the game runs on in memory.
// - A failed commit, or an upsert that changed no row, logs an error line;
//   its values are tried again with the next commit.
// - Opened with readOnly set (for inspection) it makes, writes and moves
//   nothing, and reads what it can of a damaged file where it lies.
//
// The pieces: sqlite_open_check.* opens and checks a file (and moves a
// damaged one aside with what it still holds), sqlite_checkpointer.h is the
// checkpoint thread, sqlite_support.* what they share; this file is the
// backend the settings store talks to.
//
// Only the thread that opened the backend may call it; the log is only
// written from that thread.
#pragma once

#include "platform/core/log.h"
#include "platform/core/settings_store.h"

#include <chrono>
#include <cstddef>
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
    // Only read the file: make no folder and no file, write nothing and move
    // nothing aside; a damaged file's readable values are read where it lies.
    bool readOnly = false;
};

class SqliteStoreBackend final : public StoreBackend {
public:
    SqliteStoreBackend(std::filesystem::path file, Log& log, const SqliteStoreOptions& options = {});
    ~SqliteStoreBackend() override;
    SqliteStoreBackend(const SqliteStoreBackend&) = delete;
    SqliteStoreBackend& operator=(const SqliteStoreBackend&) = delete;

    std::vector<StoredEntry> loadAll() override;
    void commit(std::span<const StoredEntry> changed, bool durable) override;

    // False when changes are not kept (no store could be opened, the file is
    // read-only, or it was opened only to be read).
    bool keepsChanges() const;
    // Values committed that have not reached the file; they are tried again
    // with the next commit.
    std::size_t unsavedCount() const;
    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log);
std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log,
                                              const SqliteStoreOptions& options);

}  // namespace platform
