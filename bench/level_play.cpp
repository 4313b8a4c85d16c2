/*
 * Finds the scripts that finish each level and replays a level many times in one session.
 * finishingScripts tries candidates by actually playing them through a LevelRun and keeps the
 * first that ends with the stored percentage at 100. LevelRun lays the events of all its plays end
 * to end on one running frame counter, so callers must alternate whole plays with retry() and ask
 * for no more plays than they constructed it with. Check ok() first, because a failed setup leaves
 * the objects that frame() uses unset.
 */
#include "bench/level_play.h"

#include "app/headless_run.h"
#include "gameplay/level_table.h"
#include "platform/core/engine.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/software_canvas.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / app::kFramesPerSecond;

std::string percentKey(const std::string& scene) { return scene + "percent"; }

// The process id keeps parallel processes apart and the counter keeps runs within one process
// apart. The directory is only named here.
std::string scratchDir(const std::string& what) {
    static int count = 0;
    return (fs::temp_directory_path() /
            ("velnor-bench-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(count++)))
        .string();
}

bool readScript(const fs::path& path, LevelScript& out) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto events = platform::parseInputScript(text.str(), path.filename().string(), app::kFramesPerSecond, error);
    // An empty script is refused too, since the length below is taken from its last event.
    if (!events || events->events.empty()) return false;
    out.file = path.string();
    // At 60 frames a second, a last event on frame 600 makes a play of 720 frames.
    out.frames = events->events.back().frame + 2 * app::kFramesPerSecond;
    out.events = std::move(*events);
    return true;
}

}  // namespace

std::vector<LevelScript> finishingScripts(std::string& skipped) {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(fs::path(VELNOR_TEST_DATA) / "levels"))
        if (entry.path().extension() == ".txt") scripts.push_back(entry.path());
    // Directory order is unspecified; sorting makes the choice of script repeatable.
    std::sort(scripts.begin(), scripts.end());
    std::vector<LevelScript> levels;
    for (const gameplay::LevelRule& rule : gameplay::levelTable()) {
        const std::string scene(rule.scene);
        // A rule without a scene file is passed over and not reported in skipped.
        if (!fs::exists(fs::path(VELNOR_SCENE_DIR) / (scene + ".json"))) continue;
        bool found = false;
        for (const fs::path& path : scripts) {
            // The underscore stops a scene named level1 from taking level10_a.txt.
            if (!path.filename().string().starts_with(scene + "_")) continue;
            LevelScript candidate;
            candidate.scene = scene;
            if (!readScript(path, candidate)) continue;
            LevelRun run(candidate, 1, false);
            if (!run.ok()) continue;
            run.play();
            if (!run.finished()) continue;
            levels.push_back(std::move(candidate));
            found = true;
            break;
        }
        if (!found) skipped += (skipped.empty() ? "" : ", ") + scene;
    }
    return levels;
}

LevelRun::LevelRun(const LevelScript& level, int plays, bool draw) : level_(level), dataDir_(scratchDir(level.scene)) {
    app::RunOptions options;
    options.scene = level.scene;
    options.dataDir = dataDir_;
    options.clock = "2026-12-23 10:00:00";
    // Static because the session is given a pointer to it, and it must outlive every run.
    static app::NullLog log;
    options.log = &log;
    session_ = app::Session::open(options, true, error_);
    if (!session_) return;
    if (!session_->engine().loadSceneNow(level.scene)) {
        error_ = "the scene " + level.scene + " was not loaded";
        return;
    }
    session_->basicApp().acceptCaptures(true);
    // Every play's events in one script, each play's frames after the last.
    platform::InputScript all;
    for (int p = 0; p < plays; ++p)
        for (platform::ScriptEvent e : level.events.events) {
            // With 300-frame plays, an event on frame 10 falls on frame 610 in the third play.
            e.frame += p * level.frames;
            all.events.push_back(std::move(e));
        }
    player_ = std::make_unique<app::ScriptPlayer>(*session_, std::move(all), level.file);
    if (draw) {
        canvas_ = platform::SoftwareCanvas::create(error_);
        if (!canvas_) return;
        renderer_ = std::make_unique<platform::SceneRenderer>(canvas_->renderer());
        app::installGuiPass(*renderer_, "en");
    }
}

// Users go before what they use: the renderer before its canvas, the player before its session.
// The directory is removed last, once the session is gone, and a failure to remove it is ignored.
LevelRun::~LevelRun() {
    renderer_.reset();
    canvas_.reset();
    player_.reset();
    session_.reset();
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
}

void LevelRun::frame() {
    // Input for a frame is handed over before the session advances. The counter is not reset by a
    // retry.
    player_->beforeFrame(frame_++);
    session_->frame(kFrame);
    if (renderer_) {
        renderer_->draw(session_->engine(), app::sessionOverlays(*session_));
        SDL_RenderPresent(canvas_->renderer());
    }
}

void LevelRun::play() {
    for (std::int64_t i = 0; i < level_.frames; ++i) frame();
}

void LevelRun::retry() {
    // The mark of a finish is taken away first, so finished() speaks of the next play only.
    session_->store().setInt(percentKey(level_.scene), 0);
    session_->store().flush();
    session_->engine().loadSceneNow(level_.scene);
}

// A missing entry reads as 0, so it counts as not finished.
bool LevelRun::finished() const { return session_->store().getInt(percentKey(level_.scene), 0) == 100; }

}  // namespace bench
