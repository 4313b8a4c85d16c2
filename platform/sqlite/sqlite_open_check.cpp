#include "platform/sqlite/sqlite_open_check.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace platform::sqlitestore {

namespace {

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
        // Every frame commit appends one page to the WAL, mostly into file
        // pages it has not had before (it starts again from its beginning
        // only once a checkpoint has caught up with it): a 1 KB page costs
        // about half a 4 KB one there. Only a file not yet made takes it; an
        // existing one keeps its size. Failing is harmless.
        sqlite3_exec(db.get(), "PRAGMA page_size=1024", nullptr, nullptr, nullptr);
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

}  // namespace

Opened openChecked(const fs::path& file, Access access) {
    if (!startsLikeADatabase(file)) {
        Opened out;
        out.fileFault = out.damaged = true;
        out.what = "file is not a database: it lacks the SQLite header";
        return out;
    }
    return access == Access::ReadWrite ? openAndCheck(utf8(file), Access::ReadWrite) : openForReading(file);
}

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
                out.error =
                    "moved it to " + utf8(target) + " but could not move " + utf8(from) + " (" + ec.message() + ")";
                return out;
            }
        }
        out.ok = true;
        return out;
    }
    out.error = "found no unused name to move it to";
    return out;
}

}  // namespace platform::sqlitestore
