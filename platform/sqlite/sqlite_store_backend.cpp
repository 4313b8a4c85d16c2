/*
 * Keeps settings in one SQLite database: opening finds a usable connection or leaves none, loading
 * lists the stored rows, and committing upserts a batch in one transaction. Opening settles how
 * the rest behaves, since a null db or readOnly makes later commits drop their values. The values
 * of a failed batch go into the retry map, which the next commit merges under its newer values and
 * loading appends after the file's rows. Values rescued from a damaged file are written to the
 * fresh store, or returned by loading when no connection is open.
 */
#include "platform/sqlite/sqlite_store_backend.h"

#include "platform/sqlite/sqlite_checkpointer.h"
#include "platform/sqlite/sqlite_memory.h"
#include "platform/sqlite/sqlite_open_check.h"
#include "platform/sqlite/sqlite_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
using namespace sqlitestore;

struct SqliteStoreBackend::Impl {
    // prefix is built from the member file, not from the moved-from path, so file must stay
    // declared before prefix.
    Impl(fs::path path, Log& logTo, const SqliteStoreOptions& opts)
        : file(std::move(path)), prefix("settings store " + utf8(file)), log(logTo), options(opts) {
        open();
    }

    ~Impl() {
        checkpointer.reset();  // joins the thread and closes its connection
        reportCheckpointError();
        if (!retry.empty())
            log.error(prefix + ": " + std::to_string(retry.size()) + " changed values were never saved");
        if (keepsChanges()) {
            // PASSIVE copies what it can into the main file without waiting for others. Extended
            // codes carry the basic one in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
            // 0xff is 5, SQLITE_BUSY. Busy is no error here, because the commits stay in the WAL
            // for the next connection.
            const int rc = sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
                log.error(prefix + ": final checkpoint failed (" + describe(rc, db.get()) + ")");
        }
    }

    // Each early return leaves a state the other methods can handle: either db is null, or
    // readOnly is set. Nothing is thrown for a bad file; the log line is the report.
    void open() {
        if (options.readOnly) {
            openToRead();
            return;
        }
        std::error_code ec;
        if (file.has_parent_path()) {
            fs::create_directories(file.parent_path(), ec);
            if (ec) {
                log.error(prefix + " could not be opened: its folder could not be made (" + ec.message() +
                          "); changes will not be kept");
                return;
            }
        }
        // Asked before openChecked, which can create the file; afterwards a new file would look
        // like an old one.
        const bool existed = occupied(file);
        Opened opened = openChecked(file, Access::ReadWrite);
        // A file that cannot be opened for writing (in a read-only folder,
        // say) may still be good: read it where it lies.
        std::string whyNotWritable;
        if (!opened.db && !opened.damaged && existed && fs::is_regular_file(file, ec)) {
            Opened reading = openChecked(file, Access::ReadOnly);
            // The read-only attempt replaces the first result only if it learned more: a usable
            // connection or proof of damage. Otherwise the first error is the one reported below.
            if (reading.db || reading.damaged) {
                whyNotWritable = opened.what;
                opened = std::move(reading);
            }
        }
        // Only a fault of the file itself leads to moving it. Another failure falls through to the
        // plain error below and leaves the file in place.
        if (!opened.db && opened.fileFault && existed) {
            rescued = std::move(opened.rescued);
            const std::string kept =
                rescued.empty() ? std::string()
                                : " with the " + std::to_string(rescued.size()) + " values that could be read from it";
            // A directory or device at this path is not renamed. The error_code overload returns
            // false when the check itself fails, so that case is left alone too.
            if (!fs::is_regular_file(file, ec)) {
                log.error(prefix + " is unusable (" + opened.what +
                          ") and is not a regular file, so it was left alone; changes will not be kept");
                return;
            }
            // After a failed move the bad file still holds the path, so no fresh store can start.
            // db stays null and loadAll() serves rescued.
            const Moved moved = moveAside(file);
            if (!moved.ok) {
                log.error(prefix + " is unusable (" + opened.what + "); " + moved.error + "; changes will not be kept" +
                          (rescued.empty() ? "" : ", and the store goes on in memory" + kept));
                return;
            }
            log.error(prefix + " was unusable (" + opened.what + "); moved it to " + utf8(moved.target) +
                      " and started a fresh store" + kept);
            opened = openChecked(file, Access::ReadWrite);
        }
        if (!opened.db) {
            log.error(prefix + " could not be opened (" + opened.what + "); changes will not be kept");
            return;
        }
        db = std::move(opened.db);
        readOnly = opened.readOnly;
        hasTable = opened.hasTable;
        if (readOnly) {
            std::string why = whyNotWritable;
            if (!opened.what.empty()) why += (why.empty() ? "" : "; ") + opened.what;
            log.error(prefix + " is read-only" + (why.empty() ? "" : " (" + why + ")") +
                      "; its values are read but changes will not be kept");
            return;
        }
        if (!opened.wal) log.error(prefix + ": " + opened.what + "; commits will be slower");
        // On failure this has already logged and closed db, and rescued is still filled, so
        // loadAll() can return it.
        if (!prepareStatements()) return;
        // SQLite takes the wait as an int of milliseconds. A negative lockWait becomes 0, which
        // means a locked database fails the commit at once.
        sqlite3_busy_timeout(db.get(), static_cast<int>(std::max<std::int64_t>(0, options.lockWait.count())));
        // Started before the rescued values are written, so that this first commit is reported to
        // the thread as well. Without WAL mode there is nothing to checkpoint.
        if (opened.wal) startCheckpointer();
        if (!rescued.empty()) {
            // Durable, because the file these values came from has been moved away. Clearing
            // rescued afterwards loses nothing: if the write fails, write() has put the values
            // into retry.
            write(rescued, true);
            rescued.clear();
        }
    }

    // Only reads: no folder or file is made, nothing is moved, and a damaged
    // file's readable values are taken from where it lies.
    void openToRead() {
        std::error_code ec;
        if (!occupied(file)) return;  // nothing stored yet
        if (!fs::is_regular_file(file, ec)) {
            log.error(prefix + " is not a regular file, so it was not read");
            return;
        }
        Opened opened = openChecked(file, Access::ReadOnly);
        // Damage is tested before the null db, since both hold for a damaged file and only this
        // branch keeps the rescued values.
        if (opened.damaged) {
            rescued = std::move(opened.rescued);
            log.error(prefix + " is damaged (" + opened.what + "); it was left as it is, and " +
                      std::to_string(rescued.size()) + " values could be read from it");
            return;
        }
        if (!opened.db) {
            log.error(prefix + " could not be read (" + opened.what + ")");
            return;
        }
        if (!opened.what.empty()) log.error(prefix + ": " + opened.what);
        db = std::move(opened.db);
        readOnly = true;
        hasTable = opened.hasTable;
    }

    // Prepares the four statements once for reuse by every write. It is all or nothing: after a
    // failure the statements are finalized before the connection closes, and keepsChanges() turns
    // false.
    bool prepareStatements() {
        struct Want {
            StmtPtr* stmt;
            const char* sql;
        };
        const Want wants[] = {
            {&begin, "BEGIN IMMEDIATE"},
            {&commitTx, "COMMIT"},
            {&rollback, "ROLLBACK"},
            {&upsert,
             "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
             "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        };
        for (const Want& want : wants) {
            int rc = SQLITE_OK;
            *want.stmt = prepare(db.get(), want.sql, rc, true);
            if (rc != SQLITE_OK) {
                log.error(prefix + " could not be used (" + describe(rc, db.get()) + "); changes will not be kept");
                for (const Want& w : wants) w.stmt->reset();
                db.reset();
                return false;
            }
        }
        return true;
    }

    void startCheckpointer() {
        sqlite3* raw = nullptr;
        // NOMUTEX leaves out SQLite's per-connection lock, so this connection must be used by one
        // thread at a time; it is handed over to the Checkpointer and not touched here again. The
        // handle goes into a DbPtr before rc is looked at, because a failed open can still return
        // one that must be closed.
        int rc = sqlite3_open_v2(utf8(file).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        DbPtr second(raw);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(second.get(), 1);
            sqlite3_busy_timeout(second.get(), kOpenLockWaitMs);  // PASSIVE checkpoints never wait anyway
            // A checkpoint from a connection that has not read yet would not
            // know the file is in WAL mode.
            rc = sqlite3_exec(second.get(), "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        }
        std::string why;
        if (rc == SQLITE_OK) {
            try {
                checkpointer = std::make_unique<Checkpointer>(std::move(second), options);
                return;
            } catch (const std::system_error& e) {
                why = e.what();
            }
        } else {
            why = describe(rc, second.get());
        }
        // Without the thread the WAL would grow for ever; SQLite's own
        // checkpoint stalls a frame now and then but keeps it bounded.
        sqlite3_exec(db.get(), "PRAGMA wal_autocheckpoint=1000", nullptr, nullptr, nullptr);
        // The 1000 counts WAL pages, not commits: with 1 KB pages, SQLite checkpoints inside a
        // commit once the WAL reaches about 1 MB.
        log.error(prefix + ": no checkpoint thread (" + why + "); commits will stall now and then");
    }

    bool keepsChanges() const { return db && !readOnly; }

    // Hands on an error the checkpoint thread left behind, so that the log is written from the
    // backend's own thread. commit() calls this first, so a failure shows up with the next commit.
    void reportCheckpointError() {
        if (!checkpointer) return;
        if (auto error = checkpointer->takeError()) log.error(prefix + ": checkpoint failed (" + *error + ")");
    }

    // A key can appear twice, once from the file and once from retry. The retry entry comes later,
    // so a caller that applies the list in order ends with the newer value.
    std::vector<StoredEntry> loadAll() {
        // Values from a damaged file that no fresh store took up.
        if (!db) return rescued;
        std::vector<StoredEntry> out;
        if (hasTable) readRows(out);
        // Values not yet committed are newer than the file's.
        for (const auto& [key, value] : retry) out.push_back({key, value});
        return out;
    }

    // Bad rows are skipped one by one, and an error part way keeps the rows already read, so one
    // fault does not cost the other settings.
    void readRows(std::vector<StoredEntry>& out) {
        int rc = SQLITE_OK;
        StmtPtr select = prepare(db.get(), "SELECT key, type, value FROM settings", rc);
        if (rc != SQLITE_OK) {
            log.error(prefix + ": could not read it (" + describe(rc, db.get()) + ")");
            return;
        }
        sqlite3_stmt* row = select.get();
        while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
            // In SQLite a TEXT PRIMARY KEY column does not imply NOT NULL, so a row without a key
            // can exist.
            if (sqlite3_column_type(row, 0) == SQLITE_NULL) {
                log.error(prefix + ": skipped a row without a key");
                continue;
            }
            std::string key = columnText(row, 0);
            std::string why;
            if (std::optional<StoredValue> value = decodeValue(row, 1, why))
                out.push_back({std::move(key), std::move(*value)});
            else log.error(prefix + ": skipped key \"" + key + "\": " + why);
        }
        if (rc != SQLITE_DONE) log.error(prefix + ": reading it stopped early (" + describe(rc, db.get()) + ")");
    }

    // With failed values waiting, even an empty commit tries them again. If retry holds a=1 and
    // b=2 and changed holds b=3, the batch is a=1 and b=3: an older value never overwrites a newer
    // one.
    void commit(std::span<const StoredEntry> changed, bool durable) {
        reportCheckpointError();
        if (!keepsChanges()) return;
        if (retry.empty()) {
            write(changed, durable);
            return;
        }
        for (const auto& entry : changed) retry.insert_or_assign(entry.key, entry.value);
        // write() needs entries that live outside retry, because on failure it fills retry from
        // them. Emptying retry first means that success leaves nothing behind.
        std::vector<StoredEntry> all;
        all.reserve(retry.size());
        for (auto& [key, value] : retry) all.push_back({key, std::move(value)});
        retry.clear();
        write(all, durable);
    }

    // Stores all entries or none. On failure they all go to retry, including those whose upsert
    // had worked, since the rollback undid them.
    void write(std::span<const StoredEntry> entries, bool durable) {
        if (entries.empty()) {
            if (durable && unsynced) syncWal();
            return;
        }
        // PRAGMA synchronous acts when it is compiled, not when it runs, and
        // not inside a transaction: so it is run afresh around the transaction.
        if (durable) setSynchronous("FULL");
        // BEGIN IMMEDIATE takes the write lock now, so waiting for another process happens here
        // and not midway through the upserts. If it fails, rc keeps the loop and the COMMIT from
        // running.
        int rc = runToEnd(begin.get());
        std::string failure;
        for (auto it = entries.begin(); rc == SQLITE_OK && it != entries.end(); ++it) {
            rc = writeOne(*it);
            // An upsert that ran but changed no row (a trigger of the file's
            // can make it so) did not store the value.
            if (rc == SQLITE_OK && sqlite3_changes(db.get()) == 0) {
                // Any code but SQLITE_OK would do: it ends the loop, skips the COMMIT and leads to
                // the rollback. The text is set here because SQLite itself has no error to
                // describe.
                rc = SQLITE_ABORT;
                failure = "writing \"" + it->key + "\" changed no row";
            }
        }
        if (rc == SQLITE_OK) rc = runToEnd(commitTx.get());
        if (rc != SQLITE_OK) {
            // The message is fetched before the rollback, which would replace the connection's
            // last error. SQLite ends the transaction by itself on some errors, such as a full
            // disk, and a failed BEGIN opened none; autocommit is then on and a ROLLBACK would
            // only fail.
            if (failure.empty()) failure = describe(rc, db.get());
            if (!sqlite3_get_autocommit(db.get())) runToEnd(rollback.get());
        }
        sqlite3_clear_bindings(upsert.get());  // the bound texts are the caller's
        if (durable) setSynchronous("NORMAL");
        if (rc != SQLITE_OK) {
            log.error(prefix + ": could not commit " + std::to_string(entries.size()) + " values (" + failure +
                      "); they are tried again with the next commit");
            for (const auto& entry : entries) retry.insert_or_assign(entry.key, entry.value);
            return;
        }
        // A sync covers the whole WAL file, so a durable commit also settles the frame commits
        // before it.
        unsynced = !durable;
        if (checkpointer) checkpointer->committed();
    }

    void setSynchronous(const std::string& level) {
        const std::string sql = "PRAGMA synchronous=" + level;
        const int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            log.error(prefix + ": could not set synchronous=" + level + " (" + describe(rc, db.get()) + ")");
    }

    // Binds all three parameters each time, so nothing carries over from the previous entry.
    // SQLITE_STATIC makes no copy: entry must stay alive and unchanged until the bindings are
    // replaced or cleared.
    int writeOne(const StoredEntry& entry) {
        sqlite3_stmt* stmt = upsert.get();
        sqlite3_bind_text64(stmt, 1, entry.key.data(), entry.key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (const auto* i = std::get_if<std::int32_t>(&entry.value)) {
            sqlite3_bind_int(stmt, 2, kTypeInt);
            sqlite3_bind_int(stmt, 3, *i);
        } else if (const auto* f = std::get_if<float>(&entry.value)) {
            sqlite3_bind_int(stmt, 2, kTypeFloat);
            // SQLite keeps infinities as REAL but has no NaN: it is stored as
            // NULL, which the load reads back as NaN.
            if (std::isnan(*f)) sqlite3_bind_null(stmt, 3);
            else sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
        } else {
            // The last branch expects text. A new alternative in StoredValue needs its own branch,
            // or std::get throws here in the middle of the transaction.
            const auto& text = std::get<std::string>(entry.value);
            sqlite3_bind_int(stmt, 2, kTypeText);
            sqlite3_bind_text64(stmt, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        return runToEnd(stmt);
    }

    // A durable commit with nothing new still owes the earlier frame commits,
    // which sit in the WAL unsynced: sync the WAL file itself.
    void syncWal() {
        sqlite3_file* wal = nullptr;
        int rc = sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal);
        // A file object without methods is not open, and calling xSync through it would crash.
        if (rc == SQLITE_OK && wal && wal->pMethods) rc = wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
        if (rc != SQLITE_OK) {
            // The code comes from the file layer, not from a statement, so the connection has no
            // matching message. unsynced stays true, and the next durable commit tries again.
            log.error(prefix + ": could not sync its WAL (" + describe(rc, nullptr) + ")");
            return;
        }
        unsynced = false;
    }

    const fs::path file;
    const std::string prefix;
    // Held by reference and still written to in the destructor, so the log must outlive the
    // backend.
    Log& log;
    const SqliteStoreOptions options;
    // Declared before the statements so that they are finalized first.
    DbPtr db;
    StmtPtr begin, commitTx, rollback, upsert;
    bool readOnly = false;
    bool hasTable = false;
    bool unsynced = false;  // frame commits since the WAL was last synced
    // Values of failed commits, by key, for the next commit.
    std::map<std::string, StoredValue, std::less<>> retry;
    // Read from a damaged file and not (yet) in a store of their own.
    std::vector<StoredEntry> rescued;
    // Null without WAL mode, when only reading, or when the thread could not start; write() then
    // has nobody to notify.
    std::unique_ptr<Checkpointer> checkpointer;
};

// The comma operator makes installSqliteMemory() run before Impl opens the first connection.
SqliteStoreBackend::SqliteStoreBackend(std::filesystem::path file, Log& log, const SqliteStoreOptions& options)
    : impl_((installSqliteMemory(), std::make_unique<Impl>(std::move(file), log, options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
SqliteStoreBackend::~SqliteStoreBackend() = default;

std::vector<StoredEntry> SqliteStoreBackend::loadAll() { return impl_->loadAll(); }

void SqliteStoreBackend::commit(std::span<const StoredEntry> changed, bool durable) { impl_->commit(changed, durable); }

bool SqliteStoreBackend::keepsChanges() const { return impl_->keepsChanges(); }

// Counts distinct keys: ten failed commits of one key count as 1. Values dropped because changes
// are not kept are not counted.
std::size_t SqliteStoreBackend::unsavedCount() const { return impl_->retry.size(); }

const std::filesystem::path& SqliteStoreBackend::file() const { return impl_->file; }

// A store that cannot be opened still yields a backend, not null.
std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log) {
    return std::make_unique<SqliteStoreBackend>(file, log);
}

std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log,
                                              const SqliteStoreOptions& options) {
    return std::make_unique<SqliteStoreBackend>(file, log, options);
}

}  // namespace platform
