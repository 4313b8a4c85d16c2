/*
 * Wraps SQLite's C interface in owning handles, error texts and two yes/no judgements on a result
 * code, and turns one type/value column pair into a StoredValue or a reason for refusing it. The
 * functions keep no state, but some read what SQLite holds on the connection or row, so call those
 * before another SQLite call replaces it.
 */
#include "platform/sqlite/sqlite_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace platform::sqlitestore {

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    fs::path out = path;
    out += suffix;
    return out;
}

bool occupied(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Call it straight after the failing call: the message and the errno belong to the connection's
// latest call, not to rc.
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

bool isFileFault(int rc) {
    // The low byte is the primary code, so SQLITE_BUSY_SNAPSHOT (517) is treated as SQLITE_BUSY
    // (5). Anything unlisted counts as a file fault, SQLITE_OK included, so ask only about errors.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_INTERRUPT:
        case SQLITE_MISUSE: return false;
        default: return true;
    }
}

bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }
StmtPtr prepare(sqlite3* db, const char* sql, int& rc, bool keep) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    return StmtPtr(stmt);
}

int runToEnd(sqlite3_stmt* stmt) {
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    // The reset lets the statement run again and ends its hold on the database; its result is
    // ignored because it only repeats the step's error.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // Text before bytes: the first call may convert the value to UTF-8, and the length must be
    // that of the converted text. Building the string by length keeps embedded zero bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

std::string toLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<StoredValue> decodeValue(sqlite3_stmt* row, int at, std::string& why) {
    // Checked first because SQLite would convert a text such as "abc" to 0, which is kTypeInt.
    if (sqlite3_column_type(row, at) != SQLITE_INTEGER) {
        why = "its type is not a number";
        return std::nullopt;
    }
    const sqlite3_int64 type = sqlite3_column_int64(row, at);
    // Taken before the value is read, since a conversion makes the reported type undefined.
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
            // Integers pass because a column with numeric affinity may keep 2.0 as the integer 2.
            if (kind != SQLITE_FLOAT && kind != SQLITE_INTEGER) {
                why = "a float stored as something else";
                return std::nullopt;
            }
            const double value = sqlite3_column_double(row, at + 1);
            // Narrowing a finite double beyond the float range is undefined.
            constexpr double kLargest = std::numeric_limits<float>::max();
            // 1e39 is refused, while infinities go through and stay infinite as floats.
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
        default: why = "unknown type " + std::to_string(type); return std::nullopt;
    }
}

bool sameStored(const StoredValue& a, const StoredValue& b) {
    const auto* fa = std::get_if<float>(&a);
    const auto* fb = std::get_if<float>(&b);
    if (fa && fb) {
        std::uint32_t x = 0, y = 0;
        std::memcpy(&x, fa, sizeof x);
        std::memcpy(&y, fb, sizeof y);
        return x == y;
    }
    // An int 1 and a float 1.0 differ here, as they are different alternatives.
    return a == b;
}

}  // namespace platform::sqlitestore
