// The headless runner: a scene at a fixed 60 frames a second, no window, no
// audio, driven by an optional input script. The same script, seed and clock
// give the same log and the same store. Tests drive it in-process to look at
// the scene while a script plays.
#pragma once

#include "app/session.h"
#include "platform/headless/input_script.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/screenshot_writer.h"
#include "platform/render/software_canvas.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr int kFramesPerSecond = 60;
// The longest run (--seconds), as long as the longest input script.
inline constexpr double kMaxRunSeconds = platform::kMaxScriptSeconds;

// What covers the scene from outside the engine (the SDK stand-in's advert
// and exit question), for whichever runner draws.
platform::Overlays sessionOverlays(Session& session);
// Gives the renderer the game's side of drawing: its look (app/game_look.h)
// and its immediate-mode GUI pictures (`fading`).
void installGuiPass(platform::SceneRenderer& renderer, const std::string& language);

// Feeds a script's events to the engine at their frames.
class ScriptPlayer {
public:
    // Events made in memory.
    ScriptPlayer(Session& session, platform::InputScript script, std::string name)
        : session_(session), script_(std::move(script)), name_(std::move(name)) {}
    // Events read one by one as the frames reach them, from a checked script.
    ScriptPlayer(Session& session, platform::ScriptReader reader)
        : session_(session), name_(reader.name()), reader_(std::move(reader)) {}

    // Applies what is due before frame `frame`.
    void beforeFrame(std::int64_t frame);
    // Screenshot events that fired before this frame, to take after it.
    struct Shot {
        std::string name;
        int line;
    };
    std::vector<Shot>& pendingShots() { return shots_; }
    const std::string& name() const { return name_; }

private:
    struct Release {
        std::int64_t frame;
        platform::InputEvent event;
    };
    // The next event if it fires before `frame`, taken from the script.
    const platform::ScriptEvent* due(std::int64_t frame);
    void apply(const platform::ScriptEvent& e, std::int64_t frame);
    void applySdk(const platform::ScriptEvent& e);
    void complain(const platform::ScriptEvent& e, const std::string& what);

    Session& session_;
    platform::InputScript script_;  // empty when reading
    std::string name_;
    std::size_t next_ = 0;
    std::optional<platform::ScriptReader> reader_;
    platform::ScriptEvent read_;  // the reader's next event, when `haveRead_`
    bool haveRead_ = false;
    std::vector<Release> releases_;
    std::vector<Shot> shots_;
};

class HeadlessRun {
public:
    // Nothing, with `error` set, when the options, the script or the scene
    // cannot work.
    static std::unique_ptr<HeadlessRun> open(const RunOptions& options, std::string& error);
    // The same with a script made in memory (options.inputFile only names it).
    static std::unique_ptr<HeadlessRun> open(const RunOptions& options, platform::InputScript script,
                                             std::string& error);

    // One frame of 1/60 s, with the script's events due before it, then the
    // screenshots they asked for.
    void frame();
    // Frames until `seconds` (at most kMaxRunSeconds) have passed since the
    // start, or the game quits; then waits for the screenshots still being
    // written, so their files are whole when it returns.
    void runUntil(double seconds);

    // Drawing into an off-screen 540 x 960 surface; made on first use (or at
    // open, with a screenshot folder). False, with `error` set, when SDL
    // cannot draw.
    bool enableDrawing(std::string& error);
    // Draws the current state as a window would show it; nothing when
    // drawing could not be enabled.
    const platform::SoftwareCanvas* drawNow();
    platform::SceneRenderer* sceneRenderer() { return renderer_.get(); }

    Session& session() { return *session_; }
    platform::Engine& engine() { return session_->engine(); }
    std::int64_t frames() const { return frame_; }

private:
    HeadlessRun() = default;
    // Everything but the script player.
    static std::unique_ptr<HeadlessRun> start(const RunOptions& options, std::string& error);
    std::unique_ptr<Session> session_;
    void takeScreenshots();

    std::unique_ptr<ScriptPlayer> player_;
    std::int64_t frame_ = 0;
    std::string screenshotDir_;
    // Members go in reverse order: the renderer's textures before its canvas.
    std::unique_ptr<platform::SoftwareCanvas> canvas_;
    std::unique_ptr<platform::SceneRenderer> renderer_;
    std::string language_;                               // of the drawn texts, as the options ask
    std::unique_ptr<platform::ScreenshotWriter> shots_;  // first to go: waits for its files
};

}  // namespace app
