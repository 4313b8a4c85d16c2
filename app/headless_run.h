// The headless runner: a scene at a fixed 60 frames a second, no window, no
// audio, driven by an optional input script. The same script, seed and clock
// give the same log and the same store. Tests drive it in-process to look at
// the scene while a script plays.
#pragma once

#include "app/session.h"
#include "platform/headless/input_script.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

inline constexpr int kFramesPerSecond = 60;

// Feeds a script's events to the engine at their frames.
class ScriptPlayer {
public:
    ScriptPlayer(Session& session, platform::InputScript script, std::string name)
        : session_(session), script_(std::move(script)), name_(std::move(name)) {}

    // Applies what is due before frame `frame`.
    void beforeFrame(std::int64_t frame);

private:
    struct Release {
        std::int64_t frame;
        platform::InputEvent event;
    };
    void apply(const platform::ScriptEvent& e, std::int64_t frame);
    void applySdk(const platform::ScriptEvent& e);
    void complain(const platform::ScriptEvent& e, const std::string& what);

    Session& session_;
    platform::InputScript script_;
    std::string name_;
    std::size_t next_ = 0;
    std::vector<Release> releases_;
};

class HeadlessRun {
public:
    // Nothing, with `error` set, when the options, the script or the scene
    // cannot work.
    static std::unique_ptr<HeadlessRun> open(const RunOptions& options, std::string& error);
    // The same with a script made in memory (options.inputFile only names it).
    static std::unique_ptr<HeadlessRun> open(const RunOptions& options, platform::InputScript script,
                                             std::string& error);

    // One frame of 1/60 s, with the script's events due before it.
    void frame();
    // Frames until `seconds` have passed since the start, or the game quits.
    void runUntil(double seconds);

    Session& session() { return *session_; }
    platform::Engine& engine() { return session_->engine(); }
    std::int64_t frames() const { return frame_; }

private:
    HeadlessRun() = default;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ScriptPlayer> player_;
    std::int64_t frame_ = 0;
};

}  // namespace app
