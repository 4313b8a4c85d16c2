// velnor in a browser page: the same session and window loop as the desktop,
// one pass per browser frame callback. The page (velnor_web.js) has mounted
// the player's data folder from the browser's storage before main() runs and
// saves it again after each frame that wrote to it.
//
// Arguments come from the page's address: ?scene=NAME&clock=YYYY-MM-DD%20HH:MM:SS
// &seed=N&channel=ID&sdk=manual. With a clock the wall clock moves only with
// the frames, as in a recorded desktop session, so a run replays exactly.
// &hold=N stops the frames at frame N for a test (see velnor_hold).
#include "app/headless_run.h"
#include "app/session.h"
#include "app/window_loop.h"
#include "platform/core/ui_components.h"
#include "platform/headless/input_script.h"

#include <SDL.h>
#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kDataDir = "/data";     // mounted by the page
constexpr const char* kSceneDir = "/scenes";  // preloaded
constexpr const char* kFontPath = "/fonts/game.ttf";

app::WindowLoop* loop = nullptr;  // lives until the page goes
double passSeconds = 0;           // real time spent in passes
std::int64_t passes = 0;

// The frame callbacks have stopped, and with them the saves after frames:
// what the last frame and the final flush wrote is saved here.
EM_JS(void, velnorGameOver, (int code), {
    velnorSave();
    if (Module.onGameOver) Module.onGameOver(code);
});

void pass(void*) {
    const double start = emscripten_get_now();
    const bool more = loop->runOnce();
    passSeconds += (emscripten_get_now() - start) / 1000;
    ++passes;
    if (more) return;
    emscripten_cancel_main_loop();
    const int code = loop->finish();
    loop->session().store().flush();
    velnorGameOver(code);
}

bool parseArguments(int argc, char** argv, app::RunOptions& options, std::optional<std::int64_t>& hold) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--scene") {
            options.scene = value;
        } else if (key == "--clock") {
            options.clock = value;
        } else if (key == "--channel-id") {
            options.channelId = value;
        } else if (key == "--sdk") {
            if (value != "auto" && value != "manual") return false;
            options.sdkManual = value == "manual";
        } else if (key == "--seed") {
            const auto r = std::from_chars(value.data(), value.data() + value.size(), options.seed);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return false;
        } else if (key == "--hold") {
            std::int64_t frame = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), frame);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || frame < 0) return false;
            hold = frame;
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

}  // namespace

// What the page's tests read and set; nothing in the game calls these.
extern "C" {

// {"frames":N,"sceneFrames":N,"scene":"...","pointerDowns":N,"pointerUps":N,
// "passes":N,"passSeconds":S,"paused":B,"fading":B}, or null before the game
// runs: pass seconds in whole passes (events, frames, drawing; the browser's
// clock is coarse, so only a sum over many says much); fading while a scene
// change's cover is on the screen.
EMSCRIPTEN_KEEPALIVE const char* velnor_state() {
    static std::string text;
    if (!loop) return "null";
    nlohmann::json j;
    j["frames"] = loop->frames();
    j["sceneFrames"] = loop->sceneFrames();
    j["scene"] = loop->session().engine().sceneName();
    j["pointerDowns"] = loop->pointerDowns();
    j["pointerUps"] = loop->pointerUps();
    j["passSeconds"] = passSeconds;
    j["passes"] = passes;
    j["paused"] = loop->paused();
    j["fading"] = loop->session().engine().fade().active();
    text = j.dump();
    return text.c_str();
}

// Stepping stops once `frame` frames have run (of the scene of that name,
// or from the start when the name is empty); a negative frame lets it run.
EMSCRIPTEN_KEEPALIVE void velnor_hold(double frame, const char* scene) {
    if (!loop) return;
    if (frame < 0) return loop->hold(std::nullopt);
    loop->hold(app::WindowLoop::Hold{static_cast<std::int64_t>(frame), scene});
}

// The screen rectangle of an active interface object, by name or by path
// ("Canvas/levels/first"): [x, y, w, h] in the 540 x 960 screen from the top
// left, or null.
EMSCRIPTEN_KEEPALIVE const char* velnor_object_rect(const char* name) {
    static std::string text;
    if (!loop) return "null";
    platform::World& world = loop->session().engine().world();
    const std::string_view wanted = name;
    platform::GameObject* object =
        wanted.find('/') != std::string_view::npos ? world.findByPath(wanted) : world.find(wanted).get();
    const auto* rect =
        object && object->activeInHierarchy() ? object->getComponent<platform::RectTransform>() : nullptr;
    if (!rect) return "null";
    const platform::ScreenRect r = rect->screenRect();
    text = nlohmann::json::array({r.x, r.y, r.w, r.h}).dump();
    return text.c_str();
}

// Plays an input script headless on a scene of its own for `seconds` (with
// a fixed clock, a fresh store in memory and no log), as the desktop's
// headless runner would, and returns the milliseconds the frames took; -1
// when it cannot run.
EMSCRIPTEN_KEEPALIVE double velnor_time_headless(const char* scene, const char* script, double seconds) {
    std::string error;
    auto events = platform::parseInputScript(script, "timing script", app::kFramesPerSecond, error);
    if (!events) return -1;
    app::NullLog log;
    app::RunOptions options;
    options.scene = scene;
    options.sceneDir = kSceneDir;
    options.dataDir = "/tmp/velnor-timing";
    options.clock = "2026-12-23 10:00:00";
    options.log = &log;
    auto run = app::HeadlessRun::open(options, std::move(*events), error);
    if (!run) return -1;
    const double start = emscripten_get_now();
    run->runUntil(seconds);
    const double spent = emscripten_get_now() - start;
    run.reset();
    std::error_code ec;
    std::filesystem::remove_all(options.dataDir, ec);
    return spent;
}

}  // extern "C"

int main(int argc, char** argv) {
    app::RunOptions options;
    std::optional<std::int64_t> hold;
    if (!parseArguments(argc, argv, options, hold)) {
        std::fprintf(stderr, "velnor: the page's address holds an argument that is not understood\n");
        return 2;
    }
    options.dataDir = kDataDir;
    options.sceneDir = kSceneDir;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch must not also count as a click
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velnor: no canvas (%s)\n", SDL_GetError());
        return 2;
    }
    app::WindowSettings settings;
    settings.pace = false;
    settings.fingers = true;
    settings.fontPath = kFontPath;
    settings.captures = false;
    int code = 0;
    loop = app::WindowLoop::open(options, settings, code).release();
    if (!loop) {
        velnorGameOver(code);
        return code;
    }
    if (hold) loop->hold(app::WindowLoop::Hold{*hold, ""});
    // The browser calls back once a display frame; main returns at once and
    // the page's runtime lives on.
    emscripten_set_main_loop_arg(pass, nullptr, 0, 1);
    return 0;
}
