// The game in a window, one pass at a time: events, the engine frames that
// the pacer owes (fixed 1/60 s steps), audio, drawing with positions blended
// between the last two steps, the present. The desktop calls runOnce() in a
// loop of its own, and a pass waits only where the display does not pace
// it; the browser hands it to the page's frame callback, so nothing waits.
#pragma once

#include "app/event_pump.h"
#include "app/input_recorder.h"
#include "app/session.h"
#include "platform/audio/audio_player.h"
#include "platform/core/frame_pacer.h"
#include "platform/core/pose_blend.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/screenshot_writer.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct WindowSettings {
    // Waits after a pass where the display does not pace presents (a
    // desktop's own loop; a browser paces its callbacks itself).
    bool pace = true;
    // Touches are the pointer too (a phone's browser); the desktop takes
    // the mouse only.
    bool fingers = false;
    // The font the texts are drawn in.
    std::string fontPath = platform::kDefaultFontPath;
    // The game may save screenshots of the window (not in a page: it has no
    // folder the player could open, and no thread to encode them on).
    bool captures = true;
};

class WindowLoop {
public:
    // Opens the session, the window and its renderer and loads the first
    // scene. SDL's video must be up. Nothing, with `code` set (2) and the
    // reason printed, when it cannot.
    static std::unique_ptr<WindowLoop> open(const RunOptions& options, const WindowSettings& settings, int& code);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // One pass; false once the game is over (quit, closed, or a first scene
    // that did not load), and then nothing more is run.
    bool runOnce();
    // Ends the run: the components hear of it, a recording is saved. The
    // exit code of the run.
    int finish();

    Session& session() { return *session_; }
    // Engine frames run so far, and since the current scene was loaded (a
    // scene loaded again under the same name counts on).
    std::int64_t frames() const { return frames_; }
    std::int64_t sceneFrames() const { return frames_ - sceneStart_; }
    // Stops stepping once `frame` frames have run, counted from the start or,
    // with a scene name, from that scene's load (events are still taken and
    // the screen drawn), so that a test can put input before exactly that
    // frame; nothing lets it run freely again.
    struct Hold {
        std::int64_t frame = 0;
        std::string scene;  // empty: frames from the start
    };
    void hold(std::optional<Hold> hold) { hold_ = std::move(hold); }
    // The window is minimised or hidden, or out of focus: no frames run.
    bool paused() const { return events_.minimised() || events_.unfocused(); }
    // Pointer presses and releases handed to the engine so far.
    std::int64_t pointerDowns() const { return events_.pointerDowns(); }
    std::int64_t pointerUps() const { return events_.pointerUps(); }
    // Frames presented so far, and how the pacer steps.
    std::int64_t presents() const { return presents_; }
    platform::FramePacer::Mode pacing() const { return pacer_.mode(); }

private:
    explicit WindowLoop(const WindowSettings& settings);
    bool held() const;
    void step();
    void draw();
    void wait(std::int64_t ns);
    bool writeFrameTimes();

    WindowSettings settings_;
    RunOptions options_;
    std::string startData_;
    std::unique_ptr<Session> session_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<platform::SceneRenderer> scene_;
    std::unique_ptr<platform::ScreenshotWriter> shots_;
    std::unique_ptr<platform::ClipBatch> clips_;  // until the audio opens
    std::optional<platform::AudioPlayer> audio_;
    std::unique_ptr<InputRecorder> recorder_;
    EventPump events_;
    platform::FramePacer pacer_{platform::FramePacer::Mode::Blended};
    platform::PoseBlend blend_;
    int code_ = 0;
    bool running_ = false;
    std::int64_t frames_ = 0;
    std::int64_t presents_ = 0;
    std::vector<std::int64_t> presentTimes_;  // ns on the steady clock, for --frame-times
    std::int64_t sceneStart_ = 0;
    std::string sceneName_;
    std::optional<Hold> hold_;
};

}  // namespace app
