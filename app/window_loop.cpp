#include "app/window_loop.h"

#include "app/game_clips.h"
#include "app/headless_run.h"
#include "platform/core/ui_components.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace app {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// Frames are fixed steps of 1/60 s, paced by the display or real time: the
// game runs as it would headless, so a recorded session replays to the same
// frame.
constexpr double kStep = 1.0 / kFramesPerSecond;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One step per present where presents wait for a display that refreshes at
// 60 Hz; by real time otherwise (other rates, no vsync, a browser, whose
// callbacks come at its display's rate, whatever that is).
platform::FramePacer::Mode pacingFor(const std::string& choice, SDL_Window* window, SDL_Renderer* renderer,
                                     bool ownLoop) {
    using Mode = platform::FramePacer::Mode;
    if (choice == "locked") return Mode::Locked;
    if (choice == "blended" || !ownLoop) return Mode::Blended;
    SDL_RendererInfo info{};
    SDL_DisplayMode mode{};
    const bool vsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    const bool sixty =
        SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate >= 59 && mode.refresh_rate <= 61;
    return vsync && sixty ? Mode::Locked : Mode::Blended;
}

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

std::unique_ptr<WindowLoop> WindowLoop::open(const RunOptions& requested, const WindowSettings& settings, int& code) {
    std::unique_ptr<WindowLoop> loop(new WindowLoop(settings));
    // The sounds take longer to make than the rest of the start: begun first,
    // on their own thread, and heard once made.
    loop->clips_ = std::make_unique<platform::ClipBatch>(gameClips());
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
        if (ec)
            std::fprintf(stderr, "velnor: cannot copy the player's data for the recording: %s\n", ec.message().c_str());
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
    if (!session.engine().loadSceneNow(options.scene)) loop->code_ = 2;
    loop->sceneName_ = session.engine().sceneName();
    loop->pacer_ = platform::FramePacer(pacingFor(options.pacing, loop->window_, loop->renderer_, settings.pace));
    if (!options.frameTimesFile.empty())
        loop->presentTimes_.reserve(options.frameLimit > 0 ? static_cast<std::size_t>(options.frameLimit)
                                                           : std::size_t{10 * 60 * 60});  // ten minutes
    loop->running_ = loop->code_ == 0;
    if (!options.recordFile.empty()) loop->recorder_ = std::make_unique<InputRecorder>();
    return loop;
}

WindowLoop::WindowLoop(const WindowSettings& settings) : settings_(settings), events_(settings.fingers) {}

WindowLoop::~WindowLoop() {
    shots_.reset();
    audio_.reset();
    session_.reset();
    scene_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

bool WindowLoop::held() const {
    if (!hold_) return false;
    if (hold_->scene.empty()) return frames_ >= hold_->frame;
    return sceneName_ == hold_->scene && sceneFrames() >= hold_->frame;
}

bool WindowLoop::runOnce() {
    if (!running_ || session_->app().quitRequested()) return false;
    events_.pump(*session_, recorder_.get(), frames_);
    if (events_.closed()) running_ = false;
    pacer_.beginPass(steadyNs(), !paused() && !held());
    while (pacer_.due() && !session_->app().quitRequested() && !held()) {
        pacer_.take();
        step();
    }
    if (audio_) audio_->update(session_->engine().world());
    if (!events_.minimised()) draw();
    else if (settings_.pace) wait(pacer_.waitWithoutPresent(steadyNs()));  // vsync stops while minimised
    // The sound device opens once the first frame is on screen (and not for
    // a run that ends there).
    if (presents_ > 0 && running_ && !audio_)
        audio_.emplace(platform::AudioPlayer::withSdl(session_->log(), gameClips(), std::move(clips_)));
    return true;
}

void WindowLoop::step() {
    blend_.record(session_->engine().world());
    session_->frame(kStep);
    ++frames_;
    if (session_->engine().sceneName() != sceneName_) {
        sceneName_ = session_->engine().sceneName();
        sceneStart_ = frames_;
    }
}

void WindowLoop::draw() {
    platform::Overlays overlays = sessionOverlays(*session_);
    overlays.paused = paused();
    platform::World& world = session_->engine().world();
    blend_.apply(world, pacer_.blend());
    scene_->draw(session_->engine(), overlays);
    blend_.restore(world);
    for (const std::string& path : session_->basicApp().takeCaptures())
        saveWindowCapture(renderer_, path, *shots_, session_->log());
    shots_->collect();
    SDL_RenderPresent(renderer_);
    const std::int64_t end = steadyNs();
    ++presents_;
    if (!options_.frameTimesFile.empty()) presentTimes_.push_back(end);
    if (options_.frameLimit > 0 && presents_ >= options_.frameLimit) running_ = false;
    if (settings_.pace) wait(pacer_.waitAfterPresent(end));
}

void WindowLoop::wait(std::int64_t ns) {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

// Seconds on the steady clock, one present a line, so that another program
// reading the same clock can tell when the first frame came.
bool WindowLoop::writeFrameTimes() {
    std::FILE* f = std::fopen(options_.frameTimesFile.c_str(), "w");
    if (!f) return false;
    for (const std::int64_t ns : presentTimes_)
        std::fprintf(f, "%lld.%09lld\n", static_cast<long long>(ns / 1'000'000'000),
                     static_cast<long long>(ns % 1'000'000'000));
    return std::fclose(f) == 0;
}

int WindowLoop::finish() {
    running_ = false;
    session_->engine().applicationQuit();
    shots_->finish();
    if (!options_.frameTimesFile.empty() && !writeFrameTimes()) {
        printError("cannot write the frame times to " + options_.frameTimesFile);
        if (code_ == 0) code_ = 2;
    }
    if (recorder_) {
        recorder_->setReplayHint(replayCommand(options_, startData_, frames_));
        std::string saveError;
        if (recorder_->save(options_.recordFile, saveError))
            std::fprintf(stderr, "velnor: recorded %lld frames to %s\n", static_cast<long long>(frames_),
                         options_.recordFile.c_str());
        else printError(saveError);
        recorder_.reset();
    }
    return code_;
}

}  // namespace app
