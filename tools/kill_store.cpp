/*
 * Reads a settings store in two ways, straight from its table or through the game's backend on a
 * copy, and brings both to the same form: a list of entries sorted by key. That order is what lets
 * two contents be compared entry by entry. The trace builds on this comparison, folding a run's
 * frames into spans of equal content that can then be searched by content or by frame.
 */
#include "tools/kill_store.h"

#include "platform/core/log.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "progress/stored_keys.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>

namespace killloop {
namespace {

namespace fs = std::filesystem;

// Floats are compared by their bits, so 0.0 and -0.0 differ, while any two NaNs count as equal; a
// plain == would say the opposite in both cases. Values of different types never match, so integer
// 1 is not float 1.
bool sameValue(const platform::StoredValue& a, const platform::StoredValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(fb) ||
               (std::isnan(*fa) && std::isnan(fb));
    }
    return a == b;
}

std::string valueText(const platform::StoredValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) {
        char text[32];
        // Nine significant digits tell any two different finite floats apart, so a reported
        // difference never shows the same number twice.
        std::snprintf(text, sizeof text, "%.9g (float)", static_cast<double>(*f));
        return text;
    }
    return "\"" + std::get<std::string>(value) + "\"";
}

void sortByKey(Content& content) {
    std::sort(content.begin(), content.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
}

// Collects the backend's error lines.
class ErrorLog : public platform::Log {
public:
    void debug(std::string_view) override {}
    // The view may not outlive the call, so the text is copied.
    void error(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace

// Compares position by position, so both lists must already be sorted by key.
bool sameContent(const Content& a, const Content& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || !sameValue(a[i].value, b[i].value)) return false;
    return true;
}

std::string describe(const Content& content) {
    if (content.empty()) return "    (empty)\n";
    std::string out;
    for (const auto& e : content) out += "    " + e.key + " = " + valueText(e.value) + "\n";
    return out;
}

// Looks entries up by key, so the order of the inputs does not matter. The maps point into
// `expected` and `actual` instead of copying the values. The first pass finds missing and
// differing keys, the second the extra ones.
std::string difference(const Content& expected, const Content& actual) {
    std::map<std::string, const platform::StoredValue*> want, got;
    for (const auto& e : expected) want[e.key] = &e.value;
    for (const auto& e : actual) got[e.key] = &e.value;
    std::string out;
    for (const auto& [key, value] : want) {
        const auto it = got.find(key);
        if (it == got.end()) out += "    " + key + ": missing (expected " + valueText(*value) + ")\n";
        else if (!sameValue(*value, *it->second))
            out += "    " + key + ": " + valueText(*it->second) + " (expected " + valueText(*value) + ")\n";
    }
    for (const auto& [key, value] : got)
        if (!want.contains(key)) out += "    " + key + ": " + valueText(*value) + " (not expected)\n";
    return out.empty() ? "    (none)\n" : out;
}

CommittedReader::~CommittedReader() {
    if (db_) sqlite3_close_v2(db_);
}

std::optional<Content> CommittedReader::read(std::string& error) {
    std::error_code ec;
    if (!db_) {
        // The handle stays null here, so a later call looks for the file again.
        if (!fs::exists(file_, ec)) return Content{};  // nothing written yet
        const int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            error = "cannot open " + file_.string() + " read-only: " + sqlite3_errstr(rc);
            // SQLite usually hands back a handle even when opening fails, and it must still be
            // closed. Clearing the pointer lets the next call retry and keeps the destructor from
            // closing it twice.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return std::nullopt;
        }
    }
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM settings", -1, &raw, nullptr);
    // Finalizes the statement on every return path. That also ends its read transaction, so the
    // next call sees what was committed since.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> select(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) {
        // A store whose table is not made yet holds nothing.
        if (std::string(sqlite3_errmsg(db_)).starts_with("no such table")) return Content{};
        error = "cannot read " + file_.string() + ": " + sqlite3_errmsg(db_);
        return std::nullopt;
    }
    Content out;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const int type = sqlite3_column_int(raw, 1);
        // The stored type is asked for before any column read, because a converting read can leave
        // it undefined.
        const int kind = sqlite3_column_type(raw, 2);
        platform::StoredEntry entry{key ? key : "", std::int32_t{0}};
        if (type == 0 && kind == SQLITE_INTEGER) {
            entry.value = sqlite3_column_int(raw, 2);
        } else if (type == 1 && (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER || kind == SQLITE_NULL)) {
            // SQLite stores a NaN as NULL, so NULL in a float row is read back as NaN.
            entry.value = kind == SQLITE_NULL ? std::nanf("") : static_cast<float>(sqlite3_column_double(raw, 2));
        } else if (type == 2 && kind == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 2));
            // Taking the length from SQLite keeps text that contains a zero byte whole.
            entry.value = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(raw, 2)));
        } else {
            error = "key \"" + entry.key + "\" has type " + std::to_string(type) + " and SQLite type " +
                    std::to_string(kind);
            return std::nullopt;
        }
        out.push_back(std::move(entry));
    }
    // The loop also ends on an error such as a busy database; without this check, the rows read so
    // far would pass for the whole content.
    if (rc != SQLITE_DONE) {
        error = "reading " + file_.string() + " stopped: " + sqlite3_errmsg(db_);
        return std::nullopt;
    }
    // The query asks for no order, so the rows are sorted here.
    sortByKey(out);
    return out;
}

// Empties `scratch` before the copy and removes it after a load, so it must not hold anything
// worth keeping. When the copy fails, the content is empty, `errors` says why and the folder is
// left in place.
Loaded loadAsTheGameWould(const fs::path& dataDir, const fs::path& scratch) {
    Loaded out;
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    if (fs::exists(dataDir, ec)) fs::copy(dataDir, scratch, fs::copy_options::recursive, ec);
    if (ec) {
        out.errors.push_back("cannot copy " + dataDir.string() + " to " + scratch.string() + ": " + ec.message());
        return out;
    }
    {
        ErrorLog log;
        auto backend = platform::openSqliteStore(scratch / "settings.db", log);
        out.content = backend->loadAll();
        // Closing the backend before the lines are taken keeps anything it logs while closing, and
        // releases the files before the folder is removed.
        backend.reset();
        out.errors = std::move(log.lines);
    }
    sortByKey(out.content);
    fs::remove_all(scratch, ec);
    return out;
}

// Expects frames in increasing order. Content A at frames 0 to 2 and B at 3 gives the spans 0-2
// and 3-3; if A returns at 4, it starts a third span, since only the last one is compared.
void Trace::record(std::int64_t frame, Content content) {
    if (!states_.empty() && sameContent(states_.back().content, content)) {
        states_.back().last = frame;
        return;
    }
    states_.push_back({frame, frame, std::move(content)});
}

// With A at 0-2, B at 3-5 and A again at 6-9, looking for A from 4 skips the first span and
// returns the third. The pointer is into the trace's own vector, so a later record() may
// invalidate it.
const Trace::State* Trace::matchFrom(const Content& content, std::int64_t earliest) const {
    for (const State& s : states_)
        if (s.last >= earliest && sameContent(s.content, content)) return &s;
    return nullptr;
}

// Spans are in frame order, so the first one ending at or after `frame` is the one wanted. The
// trace must hold at least one state, as the fallback takes the last.
const Trace::State& Trace::at(std::int64_t frame) const {
    for (const State& s : states_)
        if (frame <= s.last) return s;
    return states_.back();
}

bool sameStates(const Trace& a, const Trace& b) {
    const auto& x = a.states();
    const auto& y = b.states();
    if (x.size() != y.size()) return false;
    // The bounds count too: the same contents in the same order, but changing one frame later, are
    // not the same states.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].first != y[i].first || x[i].last != y[i].last || !sameContent(x[i].content, y[i].content))
            return false;
    return true;
}

bool onlyGrows(std::string_view key) {
    if (key == progress::kBestcoinnumber.name || key == progress::kUseragree.name) return true;
    for (const auto& flag : progress::kLevelFlags)
        if (key == flag.name) return true;
    // A task has a separate key for each play scene, so every pairing is tried.
    for (const std::string_view scene : progress::kPlayScenes)
        for (const auto& task : {progress::kTask1, progress::kTask2, progress::kTask3})
            if (key == task.key(scene)) return true;
    return false;
}

std::int32_t progressValue(const Content& content, std::string_view key) {
    for (const auto& e : content)
        if (e.key == key)
            if (const auto* i = std::get_if<std::int32_t>(&e.value)) return *i;
    return 0;  // every such key reads 0 when absent
}

}  // namespace killloop
