// One run of the game: the services the engine is given (log, store, clock,
// application, scenes, physics) and the engine itself, put together the same
// way for the window and for headless runs.
#pragma once

#include "platform/core/app_services.h"
#include "platform/core/clock.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/game_services.h"
#include "platform/core/log.h"
#include "platform/core/scene_source.h"
#include "platform/core/settings_store.h"
#include "platform/desktop/sdk_standin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace app {

struct RunOptions {
    std::string scene = "start";
    double seconds = 10;
    std::string inputFile;
    std::string dataDir;  // empty: the player's data folder
    std::uint64_t seed = 1;
    std::string clock;                  // "YYYY-MM-DD HH:MM:SS"; empty: the system's local time
    std::string sceneDir;               // empty: the scene files beside the program (defaultSceneDir)
    platform::Log* log = nullptr;       // none: standard output and standard error
    bool memoryStore = false;           // a store that is never written to disk (searches, tools)
    bool sdkManual = false;             // the SDK stand-in answers nothing by itself
    std::string channelId = "desktop";  // what the SDK stand-in reports
    std::string recordFile;             // window: write the session's input here as a script
    std::int64_t frameLimit = 0;        // window: quit after this many presented frames; 0: no limit
    std::string frameTimesFile;         // window: write each present's time here, one a line
    // window: "locked" takes one step per present, "blended" steps by real
    // time and draws between steps, "auto" locks where the display runs at 60 Hz.
    std::string pacing = "auto";
    std::string screenshotDir;  // headless: where screenshot events write; empty: no drawing
    std::string language;       // "zh" or "en"; empty: the system's preferred one
};

// Drops every entry: for runs whose log nobody reads (searches, benchmarks).
class NullLog : public platform::Log {
public:
    void debug(std::string_view) override {}
    void error(std::string_view) override {}
};

// "velnor: <text>" on standard error as one whole line: control characters
// (a NUL from a file's content) escaped, an overlong text cut with its size.
void printError(std::string_view text);

// The player's data folder the options name, or the default one (made if
// it is missing).
std::string resolveDataDir(const std::string& requested, std::string& error);
// The same folder for a command that only reads: the default one is found
// without being made.
std::string dataDirToRead(const std::string& requested, std::string& error);
std::string storeFile(const std::string& dataDir);

class Session {
public:
    // Nothing, with `error` set, when the options cannot work.
    static std::unique_ptr<Session> open(const RunOptions& options, bool headless, std::string& error);
    ~Session();

    platform::Engine& engine() { return *engine_; }
    platform::SettingsStore& store() { return *store_; }
    platform::AppServices& app() { return *app_; }
    // The same, with what only this program's own services offer.
    platform::BasicAppServices& basicApp() { return *app_; }
    platform::Log& log() { return *log_; }
    // The clock as a manual one, in headless runs; nothing otherwise.
    platform::ManualWallClock* manualClock() { return manualClock_; }
    // The publisher's SDK as this run has it: the desktop stand-in.
    platform::SdkStandIn& sdk() { return *sdk_; }

    // One engine frame of `seconds`, with a manual clock moved on by as much.
    void frame(double seconds);

private:
    Session() = default;
    std::unique_ptr<platform::Log> ownedLog_;
    platform::Log* log_ = nullptr;
    std::unique_ptr<platform::SettingsStore> store_;
    std::unique_ptr<platform::WallClock> clock_;
    platform::ManualWallClock* manualClock_ = nullptr;
    std::unique_ptr<platform::BasicAppServices> app_;
    std::unique_ptr<platform::ComponentRegistry> registry_;
    std::unique_ptr<platform::DirectorySceneSource> scenes_;
    std::unique_ptr<platform::GameServices> gameServices_;
    std::unique_ptr<platform::SdkStandIn> sdk_;
    std::unique_ptr<platform::Engine> engine_;
};

int runHeadless(const RunOptions& options);
int runWindow(const RunOptions& options);

}  // namespace app
