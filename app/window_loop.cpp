#include "app/window_loop.h"

#include "app/game_clips.h"
#include "app/headless_run.h"
#include "platform/core/ui_components.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace app {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// Frames are fixed steps of 1/60 s, paced by real time: the game runs as it
// would headless, so a recorded session replays to the same frame.
constexpr double kStep = 1.0 / kFramesPerSecond;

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

std::unique_ptr<WindowLoop> WindowLoop::open(const RunOptions& requested, const WindowSettings& settings,
                                             int& code) {
    std::unique_ptr<WindowLoop> loop(new WindowLoop());
    loop->settings_ = settings;
    std::string error;
    RunOptions& options = loop->options_;
    options = requested;
    if (!options.recordFile.empty()) {
        // A recorded session runs on a frame clock from now, like the headless
        // runner, and its data folder is copied as it is before anything runs.
        if (options.clock.empty()) options.clock = platform::formatLocalTime(platform::SystemWallClock().now());
        const std::string dataDir = resolveDataDir(options.dataDir, error);
        loop->startData_ = startDataDir(options.recordFile);
        std::error_code ec;
        std::filesystem::remove_all(loop->startData_, ec);
        std::filesystem::create_directories(loop->startData_, ec);
        if (!dataDir.empty() && std::filesystem::exists(dataDir))
            std::filesystem::copy(dataDir, loop->startData_, std::filesystem::copy_options::recursive, ec);
        if (ec) std::fprintf(stderr, "velnor: cannot copy the player's data for the recording: %s\n", ec.message().c_str());
    }
    loop->session_ = Session::open(options, false, error);
    if (!loop->session_) {
        printError(error);
        code = 2;
        return nullptr;
    }
    loop->window_ = SDL_CreateWindow("Velnor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    loop->renderer_ = loop->window_ ? SDL_CreateRenderer(loop->window_, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!loop->renderer_) {
        std::fprintf(stderr, "velnor: no window (%s)\n", SDL_GetError());
        code = 2;
        return nullptr;
    }
    // Letterboxed portrait at any window size; on high-DPI screens the
    // renderer's output is in real pixels, and texts are made at that density.
    SDL_RenderSetLogicalSize(loop->renderer_, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight));
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // for dialogs that pop in scaled
    loop->scene_ = std::make_unique<platform::SceneRenderer>(loop->renderer_, settings.fontPath);
    if (!loop->scene_->error().empty()) printError(loop->scene_->error());
    installGuiPass(*loop->scene_, options.language);

    Session& session = *loop->session_;
    session.basicApp().acceptCaptures(settings.captures);
    loop->shots_ = std::make_unique<platform::ScreenshotWriter>(session.log());
    loop->audio_.emplace(platform::AudioPlayer::withSdl(session.log(), gameClips()));
    if (!session.engine().loadSceneNow(options.scene)) loop->code_ = 2;
    loop->sceneName_ = session.engine().sceneName();
    loop->last_ = SDL_GetPerformanceCounter();
    loop->freq_ = static_cast<double>(SDL_GetPerformanceFrequency());
    loop->running_ = loop->code_ == 0;
    if (!options.recordFile.empty()) loop->recorder_ = std::make_unique<InputRecorder>();
    return loop;
}

WindowLoop::~WindowLoop() {
    shots_.reset();
    audio_.reset();
    session_.reset();
    scene_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void WindowLoop::pointer(platform::InputEvent::Kind kind, float x, float y) {
    using Kind = platform::InputEvent::Kind;
    session_->engine().input().queue({kind, x, y, {}});
    if (kind == Kind::PointerDown) ++pointerDowns_;
    if (kind == Kind::PointerUp) ++pointerUps_;
    if (!recorder_) return;
    switch (kind) {
        case Kind::PointerDown: recorder_->pointerDown(frames_, x, y); break;
        case Kind::PointerUp: recorder_->pointerUp(frames_, x, y); break;
        case Kind::PointerMove: recorder_->pointerMove(frames_, x, y); break;
        default: break;
    }
}

void WindowLoop::handle(const SDL_Event& ev) {
    using Kind = platform::InputEvent::Kind;
    platform::SdkStandIn& sdk = session_->sdk();
    auto& input = session_->engine().input();
    switch (ev.type) {
        case SDL_QUIT: running_ = false; break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
                case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // A browser may follow a touch with mouse events of its own.
            if (settings_.fingers && !filter_.mouse(ev.button.timestamp)) break;
            // The SDK's advert covers the game: only its close button takes a press.
            if (sdk.advertPlaying()) {
                if (ev.type == SDL_MOUSEBUTTONDOWN &&
                    sdk.pressAdvert(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)) && recorder_)
                    recorder_->closeAdvert(frames_);
                break;
            }
            if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID)
                pointer(ev.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                        static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (settings_.fingers && !filter_.mouse(ev.motion.timestamp)) break;
            // Only a held pointer matters (it drags a slider).
            if ((ev.motion.state & SDL_BUTTON_LMASK) && ev.motion.which != SDL_TOUCH_MOUSEID && !sdk.advertPlaying())
                pointer(Kind::PointerMove, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!settings_.fingers) break;
            const auto phase = ev.type == SDL_FINGERDOWN ? PointerFilter::Phase::Down
                               : ev.type == SDL_FINGERUP ? PointerFilter::Phase::Up
                                                         : PointerFilter::Phase::Move;
            if (!filter_.finger(phase, ev.tfinger.fingerId, ev.tfinger.timestamp)) break;
            // The renderer gives a finger's place across the letterboxed
            // screen, clamped to its edges, from 0 to 1.
            const float x = ev.tfinger.x * kScreenWidth, y = ev.tfinger.y * kScreenHeight;
            if (sdk.advertPlaying()) {
                if (phase == PointerFilter::Phase::Down && sdk.pressAdvert(x, y) && recorder_)
                    recorder_->closeAdvert(frames_);
                break;
            }
            pointer(phase == PointerFilter::Phase::Down ? Kind::PointerDown
                    : phase == PointerFilter::Phase::Up ? Kind::PointerUp
                                                        : Kind::PointerMove,
                    x, y);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ev.key.repeat) break;
            // The SDK's exit question: Y (or Enter) quits, N goes on.
            if (sdk.exitPending() && ev.type == SDL_KEYDOWN) {
                const auto key = ev.key.keysym.sym;
                const bool yes = key == SDLK_y || key == SDLK_RETURN;
                if (yes || key == SDLK_n) {
                    sdk.answerExit(yes);
                    if (recorder_) recorder_->answerExit(frames_, yes);
                    break;
                }
            }
            const auto kind = ev.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
            if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK) {
                input.queue({kind, 0, 0, platform::KeyCode::Escape});
                if (recorder_ && kind == Kind::KeyDown) recorder_->backKey(frames_);  // only the press matters
            } else if (ev.key.keysym.sym == SDLK_LSHIFT) {
                input.queue({kind, 0, 0, platform::KeyCode::LeftShift});
                if (recorder_) recorder_->shift(frames_, kind == Kind::KeyDown);
            }
            break;
        }
        default: break;
    }
}

bool WindowLoop::held() const {
    if (!hold_) return false;
    if (hold_->scene.empty()) return frames_ >= hold_->frame;
    return sceneName_ == hold_->scene && sceneFrames() >= hold_->frame;
}

bool WindowLoop::runOnce() {
    if (!running_ || session_->app().quitRequested()) return false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle(ev);
    const Uint64 now = SDL_GetPerformanceCounter();
    const double dt = std::min(static_cast<double>(now - last_) / freq_, 0.1);  // a stall is not a time jump
    last_ = now;  // also while paused, so the game resumes without a time jump
    const bool paused = minimised_ || unfocused_;
    if (!paused && !held()) {
        owed_ = std::min(owed_ + dt, 4 * kStep);  // a slow machine slows the game rather than skipping
        while (owed_ >= kStep && !session_->app().quitRequested() && !held()) {
            owed_ -= kStep;
            session_->frame(kStep);
            ++frames_;
            if (session_->engine().sceneName() != sceneName_) {
                sceneName_ = session_->engine().sceneName();
                sceneStart_ = frames_;
            }
        }
    }
    audio_->update(session_->engine().world());
    if (!minimised_) {
        platform::Overlays overlays = sessionOverlays(*session_);
        overlays.paused = paused;
        scene_->draw(session_->engine(), overlays);
        for (const std::string& path : session_->basicApp().takeCaptures())
            saveWindowCapture(renderer_, path, *shots_, session_->log());
        shots_->collect();
        SDL_RenderPresent(renderer_);
    }
    if (settings_.pace) {
        // Vsync stops while minimised: never spin faster than 60 frames a second.
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq_;
        if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
    }
    return true;
}

int WindowLoop::finish() {
    running_ = false;
    session_->engine().applicationQuit();
    shots_->finish();
    if (recorder_) {
        recorder_->setReplayHint(replayCommand(options_, startData_, frames_));
        std::string saveError;
        if (recorder_->save(options_.recordFile, saveError))
            std::fprintf(stderr, "velnor: recorded %lld frames to %s\n", static_cast<long long>(frames_),
                         options_.recordFile.c_str());
        else
            printError(saveError);
        recorder_.reset();
    }
    return code_;
}

}  // namespace app
