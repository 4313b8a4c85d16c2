// The desktop window: real time, mouse and keyboard, the scene drawn by the
// presentation layer into a portrait 540 x 960 logical screen that is
// letterboxed to any window size, and a pause while the window is minimised
// or out of focus.
#include "app/game_clips.h"
#include "app/headless_run.h"
#include "app/input_recorder.h"
#include "app/session.h"
#include "platform/audio/audio_player.h"
#include "platform/core/ui_components.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/screenshot_writer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace app {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// Saves what the window shows now (the whole output, letterbox included);
// the writer encodes it on its own thread.
void saveWindowCapture(SDL_Renderer* renderer, const std::string& path, platform::ScreenshotWriter& writer,
                       platform::Log& log) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return log.error(std::string("capture: ") + SDL_GetError());
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot) return log.error(std::string("capture: ") + SDL_GetError());
    // The logical size would scale the read rectangle; read the real pixels.
    const SDL_Rect all{0, 0, w, h};
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    const bool read = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
    SDL_RenderSetLogicalSize(renderer, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight));
    std::string error;
    if (!read) log.error("capture: cannot write " + path + ": " + SDL_GetError());
    else if (writer.save(*shot, path, error)) log.debug("screenshot written: " + path);
    else log.error("capture: " + error);
    SDL_FreeSurface(shot);
}

// Where a recording keeps a copy of the player's data as it was when the
// session began, so the replay starts from the same store.
std::string startDataDir(const std::string& recordFile) { return recordFile + ".start-data"; }

std::string replayCommand(const RunOptions& o, const std::string& startData, std::int64_t frames) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(frames + 1) / kFramesPerSecond);
    return "replay: cp -r " + startData + " DIR && velnor --headless --scene " + o.scene + " --seconds " + seconds +
           " --seed " + std::to_string(o.seed) + " --clock \"" + o.clock + "\" --channel-id " + o.channelId +
           (o.sdkManual ? " --sdk manual" : "") + " --data-dir DIR --input " + o.recordFile;
}

}  // namespace

int runWindow(const RunOptions& requested) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch must not also count as a click
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velnor: no window (%s); running headless instead\n", SDL_GetError());
        return runHeadless(requested);
    }
    std::string error;
    RunOptions options = requested;
    std::string startData;
    if (!options.recordFile.empty()) {
        // A recorded session runs on a frame clock from now, like the headless
        // runner, and its data folder is copied as it is before anything runs.
        if (options.clock.empty()) options.clock = platform::formatLocalTime(platform::SystemWallClock().now());
        const std::string dataDir = resolveDataDir(options.dataDir, error);
        startData = startDataDir(options.recordFile);
        std::error_code ec;
        std::filesystem::remove_all(startData, ec);
        std::filesystem::create_directories(startData, ec);
        if (!dataDir.empty() && std::filesystem::exists(dataDir))
            std::filesystem::copy(dataDir, startData, std::filesystem::copy_options::recursive, ec);
        if (ec) std::fprintf(stderr, "velnor: cannot copy the player's data for the recording: %s\n", ec.message().c_str());
    }
    auto session = Session::open(options, false, error);
    if (!session) {
        printError(error);
        SDL_Quit();
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("Velnor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "velnor: no window (%s)\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    // Letterboxed portrait at any window size; on high-DPI screens the
    // renderer's output is in real pixels, and texts are made at that density.
    SDL_RenderSetLogicalSize(renderer, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight));
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // for dialogs that pop in scaled
    auto scene = std::make_unique<platform::SceneRenderer>(renderer);
    if (!scene->error().empty()) printError(scene->error());
    installGuiPass(*scene, options.language);

    session->basicApp().acceptCaptures(true);
    platform::ScreenshotWriter shots(session->log());
    auto& engine = session->engine();
    platform::AudioPlayer audio = platform::AudioPlayer::withSdl(session->log(), gameClips());
    int code = 0;
    if (!engine.loadSceneNow(options.scene)) code = 2;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    bool running = code == 0;
    bool minimised = false, unfocused = false;
    // Frames are fixed steps of 1/60 s, paced by real time: the game runs as
    // it would headless, so a recorded session replays to the same frame.
    constexpr double kStep = 1.0 / kFramesPerSecond;
    double owed = 0;
    std::int64_t frames = 0;
    std::unique_ptr<InputRecorder> recorder;
    if (!options.recordFile.empty())
        recorder = std::make_unique<InputRecorder>();
    while (running && !session->app().quitRequested()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            using Kind = platform::InputEvent::Kind;
            switch (ev.type) {
                case SDL_QUIT: running = false; break;
                case SDL_WINDOWEVENT:
                    switch (ev.window.event) {
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN: minimised = true; break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_MAXIMIZED: minimised = false; break;
                        case SDL_WINDOWEVENT_FOCUS_LOST: unfocused = true; break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused = false; break;
                        default: break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // The SDK's advert covers the game: only its close button takes a click.
                    if (session->sdk().advertPlaying()) {
                        if (ev.type == SDL_MOUSEBUTTONDOWN &&
                            session->sdk().pressAdvert(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)) &&
                            recorder)
                            recorder->closeAdvert(frames);
                        break;
                    }
                    if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID) {
                        const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
                        const auto x = static_cast<float>(ev.button.x), y = static_cast<float>(ev.button.y);
                        engine.input().queue({down ? Kind::PointerDown : Kind::PointerUp, x, y, {}});
                        if (recorder) down ? recorder->pointerDown(frames, x, y) : recorder->pointerUp(frames, x, y);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    // Only a held pointer matters (it drags a slider).
                    if ((ev.motion.state & SDL_BUTTON_LMASK) && ev.motion.which != SDL_TOUCH_MOUSEID &&
                        !session->sdk().advertPlaying()) {
                        const auto x = static_cast<float>(ev.motion.x), y = static_cast<float>(ev.motion.y);
                        engine.input().queue({Kind::PointerMove, x, y, {}});
                        if (recorder) recorder->pointerMove(frames, x, y);
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    if (ev.key.repeat) break;
                    // The SDK's exit question: Y (or Enter) quits, N goes on.
                    if (session->sdk().exitPending() && ev.type == SDL_KEYDOWN) {
                        const auto key = ev.key.keysym.sym;
                        const bool yes = key == SDLK_y || key == SDLK_RETURN;
                        if (yes || key == SDLK_n) {
                            session->sdk().answerExit(yes);
                            if (recorder) recorder->answerExit(frames, yes);
                            break;
                        }
                    }
                    const auto kind = ev.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
                    if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK) {
                        engine.input().queue({kind, 0, 0, platform::KeyCode::Escape});
                        if (recorder && kind == Kind::KeyDown) recorder->backKey(frames);  // only the press matters
                    } else if (ev.key.keysym.sym == SDLK_LSHIFT) {
                        engine.input().queue({kind, 0, 0, platform::KeyCode::LeftShift});
                        if (recorder) recorder->shift(frames, kind == Kind::KeyDown);
                    }
                    break;
                }
                default: break;
            }
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = std::min(static_cast<double>(now - last) / freq, 0.1);  // a stall is not a time jump
        last = now;  // also while paused, so the game resumes without a time jump
        const bool paused = minimised || unfocused;
        if (!paused) {
            owed = std::min(owed + dt, 4 * kStep);  // a slow machine slows the game rather than skipping
            while (owed >= kStep && !session->app().quitRequested()) {
                owed -= kStep;
                session->frame(kStep);
                ++frames;
            }
        }
        audio.update(engine.world());
        if (!minimised) {
            platform::Overlays overlays = sessionOverlays(*session);
            overlays.paused = paused;
            scene->draw(engine, overlays);
            for (const std::string& path : session->basicApp().takeCaptures())
                saveWindowCapture(renderer, path, shots, session->log());
            shots.collect();
            SDL_RenderPresent(renderer);
        }
        // Vsync stops while minimised: never spin faster than 60 frames a second.
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
    }
    engine.applicationQuit();
    shots.finish();
    if (recorder) {
        recorder->setReplayHint(replayCommand(options, startData, frames));
        std::string saveError;
        if (recorder->save(options.recordFile, saveError))
            std::fprintf(stderr, "velnor: recorded %lld frames to %s\n", static_cast<long long>(frames),
                         options.recordFile.c_str());
        else
            printError(saveError);
    }
    session.reset();
    scene.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return code;
}

}  // namespace app
