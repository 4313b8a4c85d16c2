// The shipped play levels as the benchmarks play them: each scene of the
// level table that has a scene file and a script in tests/data/levels that
// finishes it, played by that script with every component, trigger and the
// interface, a real store on disk, and the level retried (loaded anew) after
// each play in the same process.
#pragma once

#include "app/session.h"
#include "platform/headless/input_script.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {
class ScriptPlayer;
}
namespace platform {
class SceneRenderer;
class SoftwareCanvas;
}  // namespace platform

namespace bench {

struct LevelScript {
    std::string scene;
    std::string file;  // the script's path
    platform::InputScript events;
    std::int64_t frames = 0;  // one play: up to the last event and two seconds more
};

// The first script (by name) of each play scene that finishes its level
// ("<scene>_*.txt" that ends with the scene's percentage at 100), in the
// level table's order; `skipped` says which scenes have none.
std::vector<LevelScript> finishingScripts(std::string& skipped);

// One level, played again and again in one session. Every play after the
// first starts with a retry (the scene loaded again), done by retry().
class LevelRun {
public:
    // `plays` plays' worth of script events; drawing each frame when `draw`.
    LevelRun(const LevelScript& level, int plays, bool draw);
    ~LevelRun();
    LevelRun(const LevelRun&) = delete;
    LevelRun& operator=(const LevelRun&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // One frame of the current play, drawn too when drawing.
    void frame();
    // The frames of a whole play.
    void play();
    // The scene loaded again, as a retry does.
    void retry();
    // Whether the last play finished the level.
    bool finished() const;

    app::Session& session() { return *session_; }
    const LevelScript& level() const { return level_; }

private:
    const LevelScript& level_;
    std::string dataDir_;
    std::string error_;
    std::unique_ptr<app::Session> session_;
    std::unique_ptr<app::ScriptPlayer> player_;
    std::unique_ptr<platform::SoftwareCanvas> canvas_;
    std::unique_ptr<platform::SceneRenderer> renderer_;
    std::int64_t frame_ = 0;  // over every play
};

}  // namespace bench
