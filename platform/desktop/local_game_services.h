// Game services kept on this machine, for desktops with no platform service:
// the best score of each leaderboard and the highest progress of each
// achievement, in <dataDir>/game-services.json (written indented):
//     {"achievements":{"pardimquest1":100.0},"leaderboards":{"bestcoins":120}}
//
// The file is read once, at construction. A missing file starts empty; one
// that cannot be read or is not of that shape is moved aside to
// game-services.json.corrupt-<N> (the first N not taken, so nothing is ever
// overwritten or deleted), logged as an error, and the services start empty.
// If it cannot even be moved, nothing is written this session, so it stays.
//
// The calls never touch the disk: a writer thread, started here and joined in
// the destructor after it has written what is pending, rewrites the whole
// file through a temporary file and a rename (replaceFileAtomically), so a
// crash leaves either the old file or the new one. Reports that come faster than the disk are merged
// into one write. A failed write is logged, on the game's thread, at the next
// call or at the destruction. Where there are no threads (a browser, whose
// files are in memory), FileWriting::DuringCall writes the same way within
// the call that changed a value, and logs a failure at once.
//
// Debug-log lines, one per call:
//     game services: signed in
//     game services: score 120 reported to "bestcoins" (best 150)
//     game services: progress 40 reported to "pardimquest1" (highest 100)
//     game services: score 120 to "bestcoins" not sent: not signed in
//     game services: progress 40 to "pardimquest1" not sent: not signed in
//     game services: progress nan to "pardimquest1" not sent: not a number
// Numbers are written in their shortest exact form (100, 33.5). Progress is
// clamped to 0..100 before it is kept.
#pragma once

#include "platform/core/game_services.h"
#include "platform/core/log.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

enum class FileWriting { OnThread, DuringCall };

class LocalGameServices final : public GameServices {
public:
    // `beforeWrite`, when given, runs just before each write of the file (on
    // the writer thread); tests hold the writer with it.
    LocalGameServices(const std::filesystem::path& dataDir, Log& log, std::function<void()> beforeWrite = {},
                      FileWriting writing = FileWriting::OnThread);
    ~LocalGameServices() override;
    LocalGameServices(const LocalGameServices&) = delete;
    LocalGameServices& operator=(const LocalGameServices&) = delete;

    void signIn() override;
    bool signedIn() const override { return signedIn_; }
    void reportScore(std::string_view leaderboard, std::int64_t score) override;
    void reportProgress(std::string_view achievement, double percent) override;

    // What is kept (loaded or reported), nothing for a name never seen.
    std::optional<std::int64_t> bestScore(std::string_view leaderboard) const;
    std::optional<double> progress(std::string_view achievement) const;
    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void markDirty();
    void logWriterErrors();
    void runWriter();
    std::string serialize() const;  // under mutex_

    std::filesystem::path file_;
    Log& log_;
    std::function<void()> beforeWrite_;
    bool signedIn_ = false;
    bool canWrite_ = true;
    FileWriting writing_;

    std::string line_;          // the latest report's log line (main thread only)
    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::map<std::string, std::int64_t, std::less<>> scores_;
    std::map<std::string, double, std::less<>> progress_;
    bool dirty_ = false;
    bool stop_ = false;
    std::vector<std::string> writerErrors_;

    std::thread writer_;  // last: starts once everything above exists (OnThread only)
};

}  // namespace platform
