#include "app/session.h"

#include "app/game_registry.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/desktop/desktop_app_services.h"
#include "platform/desktop/local_game_services.h"
#include "platform/headless/headless_app_services.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "sdk/dravik_sdk.h"

#if defined(__EMSCRIPTEN__)
#include "platform/web/web_app_services.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace app {

void printError(std::string_view text) {
    std::fputs("velnor: ", stderr);
    platform::writeLogText(stderr, text);
    std::fputc('\n', stderr);
}

// An empty result means failure, with the reason left in error; a requested folder is returned as
// given, without checking that it exists.
std::string resolveDataDir(const std::string& requested, std::string& error) {
    if (!requested.empty()) return requested;
    return platform::defaultDataDir(error).value_or(std::string{});
}

std::string dataDirToRead(const std::string& requested, std::string& error) {
    if (!requested.empty()) return requested;
#if defined(__linux__)
    // Where SDL_GetPrefPath("velnor", "velnor") puts it, but not made.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset. With only HOME=/home/me the next line
    // gives /home/me/.local/share/velnor/velnor; with neither set, the ordinary lookup below is
    // used.
    if (xdg && *xdg) return (std::filesystem::path(xdg) / "velnor" / "velnor").string();
    if (home && *home) return (std::filesystem::path(home) / ".local" / "share" / "velnor" / "velnor").string();
#endif
    return resolveDataDir(requested, error);
}

std::string storeFile(const std::string& dataDir) { return (std::filesystem::path(dataDir) / "settings.db").string(); }

std::unique_ptr<Session> Session::open(const RunOptions& options, bool headless, std::string& error) {
    std::unique_ptr<Session> s(new Session());
    const std::string dataDir = resolveDataDir(options.dataDir, error);
    // Needed even with memoryStore, since the application and game services are given the folder
    // too.
    if (dataDir.empty()) return nullptr;

    if (options.clock.empty()) {
        if (headless) {
            // Headless time is the frame clock: it starts at the machine's
            // local time and then moves only with frames and scripts.
            const auto now = platform::SystemWallClock().now();
            // Whole seconds only: 12:00:05.7 starts as 12:00:05. The plain pointer is taken before
            // the move because clock_ holds the object as its base type.
            auto clock = std::make_unique<platform::ManualWallClock>(date::floor<std::chrono::seconds>(now));
            s->manualClock_ = clock.get();
            s->clock_ = std::move(clock);
        } else {
            s->clock_ = std::make_unique<platform::SystemWallClock>();
        }
    } else {
        const auto start = platform::parseLocalTime(options.clock);
        if (!start) {
            error = "--clock \"" + options.clock + "\" is not a time of the form \"YYYY-MM-DD HH:MM:SS\"";
            return nullptr;
        }
        // A given start time makes the clock manual in a window too, so it moves with frames
        // instead of real time.
        auto clock = std::make_unique<platform::ManualWallClock>(*start);
        s->manualClock_ = clock.get();
        s->clock_ = std::move(clock);
    }

    if (options.log) {
        s->log_ = options.log;
    } else {
        s->ownedLog_ = std::make_unique<platform::StreamLog>();
        s->log_ = s->ownedLog_.get();
    }
    if (options.memoryStore) s->store_ = std::make_unique<platform::SettingsStore>();
    else s->store_ = std::make_unique<platform::SettingsStore>(platform::openSqliteStore(storeFile(dataDir), *s->log_));
    if (headless) s->app_ = std::make_unique<platform::HeadlessAppServices>(dataDir, *s->log_);
#if defined(__EMSCRIPTEN__)
    // A browser page: addresses open in a tab, and there are no threads.
    else s->app_ = std::make_unique<platform::WebAppServices>(dataDir, *s->log_);
    constexpr auto writing = platform::FileWriting::DuringCall;
#else
    else s->app_ = std::make_unique<platform::DesktopAppServices>(dataDir, *s->log_);
    constexpr auto writing = platform::FileWriting::OnThread;
#endif

    s->gameServices_ = std::make_unique<platform::LocalGameServices>(dataDir, *s->log_, nullptr, writing);
    platform::SdkStandInSettings sdk;
    sdk.channelId = options.channelId;
    sdk.automatic = !options.sdkManual;
    // The same run, the same player: headless and recorded sessions replay.
    if (headless || !options.recordFile.empty()) sdk.openIdSeed = options.seed;
    s->sdk_ = std::make_unique<platform::SdkStandIn>(*s->log_, dataDir, sdk);
    // If a later step fails, the destructor detaches this pointer again before sdk_ is freed.
    draviksdk::attach(s->sdk_.get(), s->log_);

    s->registry_ = std::make_unique<platform::ComponentRegistry>();
    registerAllComponents(*s->registry_);
    std::string sceneDir = options.sceneDir;
    if (sceneDir.empty()) {
        const auto found = platform::defaultSceneDir(error);
        if (!found) return nullptr;
        sceneDir = *found;
    }
    s->scenes_ = std::make_unique<platform::DirectorySceneSource>(sceneDir);
    if (!s->scenes_->indexError().empty()) s->log_->error(s->scenes_->indexError());

    s->engine_ = std::make_unique<platform::Engine>(platform::EngineServices{
        *s->log_, *s->store_, *s->clock_, *s->app_, *s->registry_, *s->scenes_,
        [] { return platform::makeBulletPhysicsWorld(); }, options.seed, s->gameServices_.get(), s->sdk_.get()});
    return s;
}

void Session::frame(double seconds) {
    // The engine sees the time at the frame's start; 60 frames of 1/60 s move a manual clock on by
    // about one second.
    engine_->frame(seconds);
    if (manualClock_) manualClock_->advance(seconds);
}

Session::~Session() {
    // The engine's objects go before the services they use.
    engine_.reset();
    // Detached only after the engine is gone and while sdk_ and log_ still exist. Members are
    // destroyed after this body, which is why the reset above cannot be left to them.
    draviksdk::attach(nullptr, nullptr);
}

}  // namespace app
