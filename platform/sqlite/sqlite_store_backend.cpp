#include "platform/sqlite/sqlite_store_backend.h"

#include "platform/sqlite/sqlite_memory.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// Opening may wait a little for another process (a second game window, an
// external reader recovering the WAL); frames must not.
constexpr int kOpenLockWaitMs = 1000;

// The type column; stored in every file, so never renumbered.
constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;
constexpr int kTypeText = 2;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    fs::path out = path;
    out += suffix;
    return out;
}

// Anything there at all, a dangling link included; unknown counts as taken.
bool occupied(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::string describe(int rc, sqlite3* db) {
    std::string text = sqlite3_errstr(rc);
    if (!db) return text;
    const std::string message = sqlite3_errmsg(db);
    if (!message.empty() && message != text) text += ": " + message;
    // For I/O errors the system's reason is the useful part. (Not for
    // CANTOPEN: SQLite retries read-only, and that errno is the retry's.)
    const int primary = rc & 0xff;
    const int systemError = sqlite3_system_errno(db);
    if ((primary == SQLITE_IOERR || primary == SQLITE_PERM) && systemError != 0)
        text += std::string(" (") + std::strerror(systemError) + ")";
    return text;
}

// Whether an error while opening and checking says the file itself is bad
// (and so is moved aside) rather than the moment or the machine.
bool isFileFault(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_INTERRUPT:
        case SQLITE_MISUSE:
            return false;
        default:
            return true;
    }
}

// Whether an error says the bytes are wrong, whoever reads them; the others
// (a file that cannot be opened or read, say) may be about who reads them.
bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

StmtPtr prepare(sqlite3* db, const char* sql, int& rc, bool keep = false) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    return StmtPtr(stmt);
}

// Steps to the end and resets; SQLITE_OK when it ran through.
int runToEnd(sqlite3_stmt* stmt) {
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

std::string toLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The value of a row whose type and value are in columns `at` and `at + 1`;
// nullopt, with why, when the row holds no value of the store's kinds.
std::optional<StoredValue> decodeValue(sqlite3_stmt* row, int at, std::string& why) {
    if (sqlite3_column_type(row, at) != SQLITE_INTEGER) {
        why = "its type is not a number";
        return std::nullopt;
    }
    const sqlite3_int64 type = sqlite3_column_int64(row, at);
    const int kind = sqlite3_column_type(row, at + 1);
    switch (type) {
        case kTypeInt: {
            const sqlite3_int64 value = sqlite3_column_int64(row, at + 1);
            if (kind != SQLITE_INTEGER) {
                why = "an int stored as something else";
            } else if (value < std::numeric_limits<std::int32_t>::min() ||
                       value > std::numeric_limits<std::int32_t>::max()) {
                why = "int " + std::to_string(value) + " is out of range";
            } else {
                return static_cast<std::int32_t>(value);
            }
            return std::nullopt;
        }
        case kTypeFloat: {
            // SQLite stores NaN as NULL.
            if (kind == SQLITE_NULL) return std::numeric_limits<float>::quiet_NaN();
            if (kind != SQLITE_FLOAT && kind != SQLITE_INTEGER) {
                why = "a float stored as something else";
                return std::nullopt;
            }
            const double value = sqlite3_column_double(row, at + 1);
            // Narrowing a finite double beyond the float range is undefined.
            constexpr double kLargest = std::numeric_limits<float>::max();
            if (std::isfinite(value) && (value > kLargest || value < -kLargest)) {
                why = "float " + columnText(row, at + 1) + " is out of range";
                return std::nullopt;
            }
            return static_cast<float>(value);
        }
        case kTypeText:
            if (kind == SQLITE_TEXT) return columnText(row, at + 1);
            why = "a text stored as something else";
            return std::nullopt;
        default:
            why = "unknown type " + std::to_string(type);
            return std::nullopt;
    }
}

// Floats by their bits, so that NaN is itself and -0 is not 0.
bool sameStored(const StoredValue& a, const StoredValue& b) {
    const auto* fa = std::get_if<float>(&a);
    const auto* fb = std::get_if<float>(&b);
    if (fa && fb) {
        std::uint32_t x = 0, y = 0;
        std::memcpy(&x, fa, sizeof x);
        std::memcpy(&y, fb, sizeof y);
        return x == y;
    }
    return a == b;
}

struct Opened {
    DbPtr db;
    bool fileFault = false;  // meaningful when db is null
    bool damaged = false;    // the bytes failed a check (and so fileFault)
    std::string what;        // what went wrong, or a warning next to a usable db
    std::vector<StoredEntry> rescued;  // when damaged: what could still be read
    bool readOnly = false;
    bool hasTable = false;
    bool wal = false;
};

// The settings table must let the upsert and the load work: exactly the
// columns key, type and value, with key the whole primary key.
std::optional<std::string> checkShape(sqlite3* db, int& rc, bool& hasTable) {
    StmtPtr kind = prepare(db, "SELECT type FROM sqlite_master WHERE name = 'settings' COLLATE NOCASE", rc);
    if (rc != SQLITE_OK) return std::nullopt;
    std::string objectType;
    while ((rc = sqlite3_step(kind.get())) == SQLITE_ROW) objectType = columnText(kind.get(), 0);
    if (rc != SQLITE_DONE) return std::nullopt;
    rc = SQLITE_OK;
    hasTable = !objectType.empty();
    if (!hasTable) return std::nullopt;
    if (objectType != "table") return "\"settings\" is a " + objectType + ", not a table";

    StmtPtr columns = prepare(db, "SELECT name, pk FROM pragma_table_info('settings')", rc);
    if (rc != SQLITE_OK) return std::nullopt;
    std::vector<std::string> names;
    bool keyIsPrimary = false;
    int primaryColumns = 0;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        names.push_back(toLower(columnText(columns.get(), 0)));
        const bool primary = sqlite3_column_int(columns.get(), 1) != 0;
        primaryColumns += primary ? 1 : 0;
        if (primary && names.back() == "key") keyIsPrimary = true;
    }
    if (rc != SQLITE_DONE) return std::nullopt;
    rc = SQLITE_OK;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::vector<std::string>{"key", "type", "value"}) {
        std::string list;
        for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
        return "the settings table has the columns (" + list + "), not (key, type, value)";
    }
    if (!keyIsPrimary || primaryColumns != 1) return "the settings table's primary key is not its key column";
    return std::nullopt;
}

// Every value that can still be read from a damaged file, row by row: a scan
// from the first key until it meets the damage, then one from the last key
// back toward it. Rows that hold no value of the store's kinds are left out.
std::vector<StoredEntry> rescueValues(sqlite3* db) {
    int rc = SQLITE_OK;
    bool hasTable = false;
    if (checkShape(db, rc, hasTable) || rc != SQLITE_OK || !hasTable) return {};
    std::map<std::string, std::vector<StoredValue>, std::less<>> found;  // distinct values by key
    auto scan = [&](const char* sql) {
        StmtPtr stmt = prepare(db, sql, rc);
        if (rc != SQLITE_OK) return false;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) continue;
            std::string why;
            std::optional<StoredValue> value = decodeValue(stmt.get(), 1, why);
            if (!value) continue;
            auto& values = found[columnText(stmt.get(), 0)];
            if (std::none_of(values.begin(), values.end(), [&](const StoredValue& v) { return sameStored(v, *value); }))
                values.push_back(std::move(*value));
        }
        return rc == SQLITE_DONE;
    };
    if (!scan("SELECT key, type, value FROM settings")) scan("SELECT key, type, value FROM settings ORDER BY key DESC");

    // A key met twice with two values: a broken key order hid one row from
    // the lookups, and a write inserted the other. Writes go to the row a
    // lookup by key finds, so that one wins: it holds the latest write more
    // often than not (an insert can move the lookup's path, so not always),
    // while the order of a scan says nothing about age.
    StmtPtr lookup = prepare(db, "SELECT type, value FROM settings WHERE key = ?1", rc);
    std::vector<StoredEntry> out;
    out.reserve(found.size());
    for (auto& [key, values] : found) {
        std::size_t pick = values.size() - 1;
        if (values.size() > 1 && lookup) {
            sqlite3_bind_text64(lookup.get(), 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            std::string why;
            if (sqlite3_step(lookup.get()) == SQLITE_ROW) {
                if (const auto value = decodeValue(lookup.get(), 0, why)) {
                    for (std::size_t i = 0; i < values.size(); ++i)
                        if (sameStored(values[i], *value)) pick = i;
                }
            }
            sqlite3_reset(lookup.get());
        }
        out.push_back({key, std::move(values[pick])});
    }
    return out;
}

// SQLite's own test, made before SQLite opens the file: on opening, SQLite
// would take up a -wal next to the file and rewrite its -shm, and a bad
// file's companions are to be moved aside as they were.
bool startsLikeADatabase(const fs::path& file) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) return true;  // SQLite decides
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;
    char head[sizeof kMagic] = {};
    in.read(head, sizeof head);
    return in.gcount() == static_cast<std::streamsize>(sizeof head) && std::equal(head, head + sizeof head, kMagic);
}

std::string oneLine(std::string text) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "; ");
    return text;
}

// The file as an SQLite URI: absolute, with the characters a URI gives a
// meaning escaped.
std::string fileUri(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    std::string out = "file://";
    for (const char c : utf8(absolute)) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

enum class Access { ReadWrite, ReadOnly };

// Opens the file, runs the checks and, for writing, sets the connection up.
Opened openAndCheck(const std::string& name, Access access) {
    Opened out;
    const int flags = access == Access::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                  : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbPtr db(raw);
    // Once the checks have passed, an error is the machine's, not the file's.
    bool checked = false;
    auto fail = [&](int code, std::string what) {
        out.fileFault = !checked && isFileFault(code);
        out.what = std::move(what);
        return std::move(out);
    };
    auto damaged = [&](std::string what) {
        out.fileFault = out.damaged = true;
        out.what = std::move(what);
        out.rescued = rescueValues(db.get());
        return std::move(out);
    };
    if (rc != SQLITE_OK) return fail(rc, describe(rc, db.get()));
    sqlite3_extended_result_codes(db.get(), 1);
    // A bad file must be moved aside with the bytes it came with; a checkpoint
    // on close would write the WAL into it.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), kOpenLockWaitMs);

    // The full check, not quick_check: a flipped bit in a key breaks the key
    // order, which only integrity_check sees, and every later upsert would
    // then add a second row under the same key. On a store of this size it
    // costs well under a millisecond.
    StmtPtr check = prepare(db.get(), "PRAGMA integrity_check(3)", rc);
    if (rc != SQLITE_OK) return isDamage(rc) ? damaged(describe(rc, db.get())) : fail(rc, describe(rc, db.get()));
    std::string findings;
    while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
        const std::string row = columnText(check.get(), 0);
        if (row != "ok") findings += (findings.empty() ? "" : "; ") + row;
    }
    check.reset();
    if (rc != SQLITE_DONE) return isDamage(rc) ? damaged(describe(rc, db.get())) : fail(rc, describe(rc, db.get()));
    if (!findings.empty()) return damaged("integrity_check: " + oneLine(findings));

    const std::optional<std::string> shape = checkShape(db.get(), rc, out.hasTable);
    if (rc != SQLITE_OK) return fail(rc, describe(rc, db.get()));
    if (shape) {
        out.fileFault = out.damaged = true;
        out.what = *shape;
        return out;
    }

    checked = true;

    out.readOnly = access == Access::ReadOnly || sqlite3_db_readonly(db.get(), "main") == 1;
    if (!out.readOnly) {
        StmtPtr mode = prepare(db.get(), "PRAGMA journal_mode=WAL", rc);
        if (rc != SQLITE_OK) return fail(rc, describe(rc, db.get()));
        rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) return fail(rc, describe(rc, db.get()));
        const std::string journal = columnText(mode.get(), 0);
        mode.reset();
        out.wal = journal == "wal";
        if (!out.wal) out.what = "journal mode stays " + journal + ", not wal";
        const char* setup =
            "PRAGMA synchronous=NORMAL;"
            "PRAGMA wal_autocheckpoint=0;"
            "CREATE TABLE IF NOT EXISTS settings("
            "key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) WITHOUT ROWID;";
        rc = sqlite3_exec(db.get(), setup, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc, describe(rc, db.get()));
        out.hasTable = true;
        // A file that may be written can still sit beside a -wal that may
        // not (in a read-only folder): only a write transaction tells.
        rc = sqlite3_exec(db.get(), "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_READONLY) {
            if (!sqlite3_get_autocommit(db.get())) sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            out.readOnly = true;
            out.what = describe(rc, db.get());
        } else {
            sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        }
    }
    out.db = std::move(db);
    return out;
}

// Opens an existing file without writing to it or next to it. A WAL file's
// reader needs its -shm: with both companions there SQLite reads through them
// (and writes to neither when it may not). Otherwise the file is read as it
// lies ("immutable"), which opens no companion; without a -wal that is all
// there is, and a -wal without its -shm cannot be read.
Opened openForReading(const fs::path& file) {
    std::error_code ec;
    const fs::path wal = withSuffix(file, "-wal");
    const bool hasWal = fs::exists(wal, ec);
    const bool walHoldsCommits = hasWal && fs::file_size(wal, ec) > 0 && !ec;
    const std::string uri = fileUri(file);
    Opened out;
    if (hasWal && occupied(withSuffix(file, "-shm"))) {
        out = openAndCheck(uri + "?mode=ro", Access::ReadOnly);
        if (out.db || out.damaged) return out;
    }
    out = openAndCheck(uri + "?immutable=1", Access::ReadOnly);
    if (out.db && walHoldsCommits) out.what = "the latest changes in " + utf8(wal) + " could not be read";
    return out;
}

Opened openChecked(const fs::path& file, Access access) {
    if (!startsLikeADatabase(file)) {
        Opened out;
        out.fileFault = out.damaged = true;
        out.what = "file is not a database: it lacks the SQLite header";
        return out;
    }
    return access == Access::ReadWrite ? openAndCheck(utf8(file), Access::ReadWrite) : openForReading(file);
}

struct Moved {
    bool ok = false;
    fs::path target;
    std::string error;
};

// Renames the file and its companions to the first <name>.corrupt-<N> that
// none of them uses, so an earlier bad file is never overwritten.
Moved moveAside(const fs::path& file) {
    Moved out;
    for (unsigned n = 1; n < 100000; ++n) {
        const fs::path target = withSuffix(file, ".corrupt-" + std::to_string(n));
        bool taken = occupied(target);
        for (const char* companion : kCompanions) taken = taken || occupied(withSuffix(target, companion));
        if (taken) continue;
        out.target = target;
        std::error_code ec;
        fs::rename(file, target, ec);
        if (ec) {
            out.error = "could not move it to " + utf8(target) + " (" + ec.message() + ")";
            return out;
        }
        for (const char* companion : kCompanions) {
            const fs::path from = withSuffix(file, companion);
            if (!occupied(from)) continue;
            fs::rename(from, withSuffix(target, companion), ec);
            // A companion left behind would be read into the fresh store.
            if (ec) {
                out.error = "moved it to " + utf8(target) + " but could not move " + utf8(from) + " (" +
                            ec.message() + ")";
                return out;
            }
        }
        out.ok = true;
        return out;
    }
    out.error = "found no unused name to move it to";
    return out;
}

// Runs PASSIVE checkpoints on its own connection, so the game's commits only
// ever append to the WAL. A passive checkpoint takes no lock a writer needs.
class Checkpointer {
public:
    Checkpointer(DbPtr db, const SqliteStoreOptions& options)
        : db_(std::move(db)),
          everyCommits_(std::max<std::uint32_t>(1, options.checkpointEveryCommits)),
          every_(std::max(options.checkpointEvery, std::chrono::milliseconds(1))) {
        thread_ = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Called by the main thread after every commit; takes the lock only once
    // every everyCommits_ commits.
    void committed() {
        if (commits_.fetch_add(1, std::memory_order_relaxed) + 1 != everyCommits_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            due_ = true;
        }
        wake_.notify_one();
    }

    // The thread may not write the log, so its failures wait here.
    std::optional<std::string> takeError() {
        if (!hasError_.load(std::memory_order_acquire)) return std::nullopt;
        std::lock_guard<std::mutex> lock(mutex_);
        hasError_.store(false, std::memory_order_relaxed);
        return std::exchange(error_, std::string());
    }

private:
    void run() {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "store-ckpt");
#endif
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, every_, [this] { return stop_ || due_; });
            if (stop_) break;
            due_ = false;
            if (commits_.exchange(0, std::memory_order_relaxed) == 0) continue;
            lock.unlock();
            const int rc = sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            // Busy only means another connection is checkpointing.
            if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && !hasError_.load(std::memory_order_relaxed)) {
                error_ = describe(rc, db_.get());
                hasError_.store(true, std::memory_order_release);
            }
        }
    }

    DbPtr db_;
    const std::uint32_t everyCommits_;
    const std::chrono::milliseconds every_;
    std::atomic<std::uint32_t> commits_{0};
    std::atomic<bool> hasError_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool due_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace

struct SqliteStoreBackend::Impl {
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
            const int rc = sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
                log.error(prefix + ": final checkpoint failed (" + describe(rc, db.get()) + ")");
        }
    }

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
        const bool existed = occupied(file);
        Opened opened = openChecked(file, Access::ReadWrite);
        // A file that cannot be opened for writing (in a read-only folder,
        // say) may still be good: read it where it lies.
        std::string whyNotWritable;
        if (!opened.db && !opened.damaged && existed && fs::is_regular_file(file, ec)) {
            Opened reading = openChecked(file, Access::ReadOnly);
            if (reading.db || reading.damaged) {
                whyNotWritable = opened.what;
                opened = std::move(reading);
            }
        }
        if (!opened.db && opened.fileFault && existed) {
            rescued = std::move(opened.rescued);
            const std::string kept = rescued.empty() ? std::string()
                                                     : " with the " + std::to_string(rescued.size()) +
                                                           " values that could be read from it";
            if (!fs::is_regular_file(file, ec)) {
                log.error(prefix + " is unusable (" + opened.what +
                          ") and is not a regular file, so it was left alone; changes will not be kept");
                return;
            }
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
        if (!prepareStatements()) return;
        sqlite3_busy_timeout(db.get(), static_cast<int>(std::max<std::int64_t>(0, options.lockWait.count())));
        if (opened.wal) startCheckpointer();
        if (!rescued.empty()) {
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
        log.error(prefix + ": no checkpoint thread (" + why + "); commits will stall now and then");
    }

    bool keepsChanges() const { return db && !readOnly; }

    void reportCheckpointError() {
        if (!checkpointer) return;
        if (auto error = checkpointer->takeError()) log.error(prefix + ": checkpoint failed (" + *error + ")");
    }

    std::vector<StoredEntry> loadAll() {
        // Values from a damaged file that no fresh store took up.
        if (!db) return rescued;
        std::vector<StoredEntry> out;
        if (hasTable) readRows(out);
        // Values not yet committed are newer than the file's.
        for (const auto& [key, value] : retry) out.push_back({key, value});
        return out;
    }

    void readRows(std::vector<StoredEntry>& out) {
        int rc = SQLITE_OK;
        StmtPtr select = prepare(db.get(), "SELECT key, type, value FROM settings", rc);
        if (rc != SQLITE_OK) {
            log.error(prefix + ": could not read it (" + describe(rc, db.get()) + ")");
            return;
        }
        sqlite3_stmt* row = select.get();
        while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
            if (sqlite3_column_type(row, 0) == SQLITE_NULL) {
                log.error(prefix + ": skipped a row without a key");
                continue;
            }
            std::string key = columnText(row, 0);
            std::string why;
            if (std::optional<StoredValue> value = decodeValue(row, 1, why))
                out.push_back({std::move(key), std::move(*value)});
            else
                log.error(prefix + ": skipped key \"" + key + "\": " + why);
        }
        if (rc != SQLITE_DONE) log.error(prefix + ": reading it stopped early (" + describe(rc, db.get()) + ")");
    }

    void commit(std::span<const StoredEntry> changed, bool durable) {
        reportCheckpointError();
        if (!keepsChanges()) return;
        if (retry.empty()) {
            write(changed, durable);
            return;
        }
        for (const auto& entry : changed) retry.insert_or_assign(entry.key, entry.value);
        std::vector<StoredEntry> all;
        all.reserve(retry.size());
        for (auto& [key, value] : retry) all.push_back({key, std::move(value)});
        retry.clear();
        write(all, durable);
    }

    void write(std::span<const StoredEntry> entries, bool durable) {
        if (entries.empty()) {
            if (durable && unsynced) syncWal();
            return;
        }
        // PRAGMA synchronous acts when it is compiled, not when it runs, and
        // not inside a transaction: so it is run afresh around the transaction.
        if (durable) setSynchronous("FULL");
        int rc = runToEnd(begin.get());
        std::string failure;
        for (auto it = entries.begin(); rc == SQLITE_OK && it != entries.end(); ++it) {
            rc = writeOne(*it);
            // An upsert that ran but changed no row (a trigger of the file's
            // can make it so) did not store the value.
            if (rc == SQLITE_OK && sqlite3_changes(db.get()) == 0) {
                rc = SQLITE_ABORT;
                failure = "writing \"" + it->key + "\" changed no row";
            }
        }
        if (rc == SQLITE_OK) rc = runToEnd(commitTx.get());
        if (rc != SQLITE_OK) {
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
        unsynced = !durable;
        if (checkpointer) checkpointer->committed();
    }

    void setSynchronous(const std::string& level) {
        const std::string sql = "PRAGMA synchronous=" + level;
        const int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            log.error(prefix + ": could not set synchronous=" + level + " (" + describe(rc, db.get()) + ")");
    }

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
        if (rc == SQLITE_OK && wal && wal->pMethods) rc = wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
        if (rc != SQLITE_OK) {
            log.error(prefix + ": could not sync its WAL (" + describe(rc, nullptr) + ")");
            return;
        }
        unsynced = false;
    }

    const fs::path file;
    const std::string prefix;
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
    std::unique_ptr<Checkpointer> checkpointer;
};

SqliteStoreBackend::SqliteStoreBackend(std::filesystem::path file, Log& log, const SqliteStoreOptions& options)
    : impl_((installSqliteMemory(), std::make_unique<Impl>(std::move(file), log, options))) {}

SqliteStoreBackend::~SqliteStoreBackend() = default;

std::vector<StoredEntry> SqliteStoreBackend::loadAll() { return impl_->loadAll(); }

void SqliteStoreBackend::commit(std::span<const StoredEntry> changed, bool durable) {
    impl_->commit(changed, durable);
}

bool SqliteStoreBackend::keepsChanges() const { return impl_->keepsChanges(); }

std::size_t SqliteStoreBackend::unsavedCount() const { return impl_->retry.size(); }

const std::filesystem::path& SqliteStoreBackend::file() const { return impl_->file; }

std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log) {
    return std::make_unique<SqliteStoreBackend>(file, log);
}

std::unique_ptr<StoreBackend> openSqliteStore(const std::filesystem::path& file, Log& log,
                                              const SqliteStoreOptions& options) {
    return std::make_unique<SqliteStoreBackend>(file, log, options);
}

}  // namespace platform
