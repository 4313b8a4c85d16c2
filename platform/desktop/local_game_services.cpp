/*
 * Keeps the best score per leaderboard and the highest progress per achievement in memory, and
 * mirrors both to one JSON file in the data folder. The constructor loads that file; after
 * sign-in, a report that raises a value marks the data dirty, which writes the whole file again,
 * either within the call or on a writer thread. The mutex guards the two maps, the dirty and stop
 * flags and the writer's errors. Those errors wait until the next sign-in, report or destruction,
 * when the game's thread logs them.
 */
#include "platform/desktop/local_game_services.h"

#include "platform/core/float_chars.h"
#include "platform/files/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

namespace platform {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Keeps the higher of the stored value and `value` under `key`; gives the
// value kept and whether it changed.
template <class Map, class Value>
std::pair<Value, bool> keepHighest(Map& map, std::string_view key, Value value) {
    auto it = map.find(key);
    if (it == map.end()) return {map.emplace(std::string(key), value).first->second, true};
    // A tie is no change, so it causes no write: with 50 stored, reporting 50 gives {50, false}
    // and 70 gives {70, true}.
    if (!(value > it->second)) return {it->second, false};
    it->second = value;
    return {value, true};
}

constexpr const char* kFileName = "game-services.json";

std::string number(double v) {
    char buf[64];
    const auto r = platform::toChars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Appended piece by piece: GCC 12 at -O3 sees a false overlap in "\"" + std::string(name).
std::string inQuotes(std::string_view name) { return std::string(1, '"').append(name).append(1, '"'); }

bool occupied(const fs::path& p) {
    std::error_code ec;
    // The link itself is examined, so a dangling symlink counts as occupied. So does a path whose
    // status cannot be read, since its type is then not `not_found`.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Why the text is not a services file, or nothing when it is one; fills the maps.
std::optional<std::string> parse(const std::string& text, std::map<std::string, std::int64_t, std::less<>>& scores,
                                 std::map<std::string, double, std::less<>>& progress) {
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return "it is not JSON";
    if (!doc.is_object()) return "it is not a JSON object";
    // A missing section is accepted and leaves its map empty; only one of the wrong type is
    // refused.
    if (const auto it = doc.find("leaderboards"); it != doc.end()) {
        if (!it->is_object()) return "\"leaderboards\" is not an object";
        for (const auto& [name, value] : it->items()) {
            // The parser holds non-negative integers as unsigned, so they need an upper check
            // before the signed conversion: 9223372036854775807 fits, 9223372036854775808 is
            // refused. 1.0 is refused too, being a floating-point value.
            const bool fits = value.is_number_integer() &&
                              (!value.is_number_unsigned() ||
                               value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
            if (!fits) return "the score of " + inQuotes(name) + " is not a whole number";
            scores[name] = value.get<std::int64_t>();
        }
    }
    if (const auto it = doc.find("achievements"); it != doc.end()) {
        if (!it->is_object()) return "\"achievements\" is not an object";
        for (const auto& [name, value] : it->items()) {
            if (!value.is_number()) return "the progress of " + inQuotes(name) + " is not a number";
            progress[name] = std::clamp(value.get<double>(), 0.0, 100.0);
        }
    }
    return std::nullopt;
}

// The data folder is made on the first write; the file is replaced whole.
std::string write(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return "could not create " + file.parent_path().string() + " (" + ec.message() + ")";
    return replaceFileAtomically(file, text);
}

}  // namespace

LocalGameServices::LocalGameServices(const fs::path& dataDir, Log& log, std::function<void()> beforeWrite,
                                     FileWriting writing)
    : file_(dataDir / kFileName), log_(log), beforeWrite_(std::move(beforeWrite)), writing_(writing) {
    // Runs before the writer thread exists, so loading touches the maps without the lock.
    load();
    if (writing_ == FileWriting::OnThread) writer_ = std::thread([this] { runWriter(); });
}

LocalGameServices::~LocalGameServices() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock so that the writer cannot test its condition, miss the change and
            // then sleep through the notification.
            stop_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    // Comes after the join, so an error from the writer's last write is still logged.
    logWriterErrors();
}

void LocalGameServices::load() {
    if (!occupied(file_)) return;
    std::string why;
    std::error_code ec;
    if (!fs::is_regular_file(file_, ec)) {
        why = "it is not a regular file";
    } else {
        std::ifstream in(file_, std::ios::binary);
        if (!in) {
            why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        } else {
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (in.bad()) why = "it cannot be read";
            else if (auto bad = parse(text, scores_, progress_)) why = *bad;
        }
    }
    if (why.empty()) return;
    // parse() fills the maps as it goes, so a file that fails halfway leaves entries behind; they
    // are dropped to start empty.
    scores_.clear();
    progress_.clear();

    // Takes the first free number, so earlier set-aside files are kept: if ".corrupt-1" exists,
    // ".corrupt-2" is used. A failed rename ends the search rather than trying further names.
    for (unsigned n = 1; n < 100000; ++n) {
        const fs::path target = fs::path(file_).concat(".corrupt-" + std::to_string(n));
        if (occupied(target)) continue;
        fs::rename(file_, target, ec);
        if (!ec) {
            log_.error("game services: could not read " + file_.string() + ": " + why + "; moved it to " +
                       target.string() + " and started empty");
            return;
        }
        break;
    }
    // markDirty() returns at once from now on; reports still update the maps in memory.
    canWrite_ = false;  // the unreadable file stays where it is, untouched
    log_.error("game services: could not read " + file_.string() + ": " + why + "; could not move it aside" +
               (ec ? " (" + ec.message() + ")" : std::string()) + ", so nothing will be saved this session");
}

void LocalGameServices::signIn() {
    logWriterErrors();
    if (signedIn_) return;
    signedIn_ = true;
    log_.debug("game services: signed in");
}

void LocalGameServices::reportScore(std::string_view leaderboard, std::int64_t score) {
    logWriterErrors();
    const std::string what = std::to_string(score);
    // A score reported before sign-in is dropped, not queued for later.
    if (!signedIn_) {
        log_.debug("game services: score " + what + " to " + inQuotes(leaderboard) + " not sent: not signed in");
        return;
    }
    std::int64_t best;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::tie(best, changed) = keepHighest(scores_, leaderboard, score);
    }
    // Called after the lock is released, because markDirty() takes the same non-recursive mutex.
    if (changed) markDirty();
    // Built in a buffer kept from line to line: a report during play costs no heap.
    char bestText[24];
    const auto end = std::to_chars(bestText, bestText + sizeof bestText, best).ptr;
    line_.assign("game services: score ").append(what).append(" reported to \"").append(leaderboard);
    line_.append("\" (best ").append(bestText, end).append(")");
    log_.debug(line_);
}

void LocalGameServices::reportProgress(std::string_view achievement, double percent) {
    logWriterErrors();
    // Formatted before the clamp, so the log shows what was reported: 120 logs as 120 with a
    // highest of 100.
    const std::string what = number(percent);
    // NaN must stop here: the clamp would pass it through, and once stored no later value would
    // compare greater, so the entry could never rise again.
    if (std::isnan(percent)) {
        log_.debug("game services: progress " + what + " to " + inQuotes(achievement) + " not sent: not a number");
        return;
    }
    if (!signedIn_) {
        log_.debug("game services: progress " + what + " to " + inQuotes(achievement) + " not sent: not signed in");
        return;
    }
    percent = std::clamp(percent, 0.0, 100.0);
    double highest;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::tie(highest, changed) = keepHighest(progress_, achievement, percent);
    }
    if (changed) markDirty();
    line_.assign("game services: progress ").append(what).append(" reported to \"").append(achievement);
    line_.append("\" (highest ").append(number(highest)).append(")");
    log_.debug(line_);
}

std::optional<std::int64_t> LocalGameServices::bestScore(std::string_view leaderboard) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = scores_.find(leaderboard);
    if (it == scores_.end()) return std::nullopt;
    return it->second;
}

std::optional<double> LocalGameServices::progress(std::string_view achievement) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = progress_.find(achievement);
    if (it == progress_.end()) return std::nullopt;
    return it->second;
}

void LocalGameServices::markDirty() {
    if (!canWrite_) return;
    if (writing_ == FileWriting::DuringCall) {
        // Called without the lock held, here and in runWriter(), so the callback may use
        // bestScore() or progress() without deadlock.
        if (beforeWrite_) beforeWrite_();
        std::string text;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text = serialize();
        }
        if (std::string error = write(file_, text); !error.empty()) log_.error("game services: " + error);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A flag rather than a queue: several changes made before the writer wakes end up in one
        // write.
        dirty_ = true;
    }
    wake_.notify_one();
}

// The log belongs to the game's thread, so the writer only leaves its errors here.
void LocalGameServices::logWriterErrors() {
    std::vector<std::string> errors;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (writerErrors_.empty()) return;
        // Swapped out so that logging happens outside the lock and does not hold up the writer.
        errors.swap(writerErrors_);
    }
    for (const std::string& e : errors) log_.error("game services: " + e);
}

// Reads both maps without locking, so the caller must hold the mutex.
std::string LocalGameServices::serialize() const {
    json leaderboards = json::object(), achievements = json::object();
    for (const auto& [name, score] : scores_) leaderboards[name] = score;
    for (const auto& [name, percent] : progress_) achievements[name] = percent;
    json doc = json::object();
    doc["achievements"] = std::move(achievements);
    doc["leaderboards"] = std::move(leaderboards);
    return doc.dump(2) + "\n";
}

void LocalGameServices::runWriter() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The condition is tested before sleeping, so a change flagged while the writer was busy
        // is not lost, and a spurious wake-up goes back to waiting.
        wake_.wait(lock, [this] { return dirty_ || stop_; });
        // Dirty wins over stop: if both are set, the data is written first and the next round ends
        // the thread.
        if (!dirty_) return;  // stopping, with nothing left to write
        // Cleared before the write, so a change that arrives during it sets the flag again and
        // gets another round.
        dirty_ = false;
        const std::string text = serialize();
        // The text is already a private copy, so the disk work runs unlocked and reports need not
        // wait for it.
        lock.unlock();
        if (beforeWrite_) beforeWrite_();
        std::string error = write(file_, text);
        // Taken again before touching the error list and because the next wait needs the lock
        // held.
        lock.lock();
        if (!error.empty()) writerErrors_.push_back(std::move(error));
    }
}

}  // namespace platform
