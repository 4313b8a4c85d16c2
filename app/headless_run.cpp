// The headless runner: a scene at a fixed 60 frames a second, no window, no
// audio, driven by an optional input script. The same script, seed and clock
// give the same log and the same store.
#include "app/session.h"
#include "platform/core/ui_components.h"
#include "platform/headless/input_script.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace app {

namespace {

constexpr int kFramesPerSecond = 60;

struct Release {
    std::int64_t frame;
    platform::InputEvent event;
};

class ScriptPlayer {
public:
    ScriptPlayer(Session& session, platform::InputScript script, std::string name)
        : session_(session), script_(std::move(script)), name_(std::move(name)) {}

    // Applies what is due before frame `frame`.
    void beforeFrame(std::int64_t frame) {
        auto& input = session_.engine().input();
        for (auto it = releases_.begin(); it != releases_.end();) {
            if (it->frame <= frame) {
                input.queue(it->event);
                it = releases_.erase(it);
            } else {
                ++it;
            }
        }
        while (next_ < script_.events.size() && script_.events[next_].frame <= frame) apply(script_.events[next_++], frame);
    }

private:
    using Kind = platform::ScriptEvent::Kind;
    using Ev = platform::InputEvent::Kind;

    void apply(const platform::ScriptEvent& e, std::int64_t frame) {
        auto& engine = session_.engine();
        auto& input = engine.input();
        switch (e.kind) {
            case Kind::Tap:
                input.queue({Ev::PointerDown, e.x, e.y, {}});
                releases_.push_back({frame + 1, {Ev::PointerUp, e.x, e.y, {}}});
                break;
            case Kind::KeyBack:
                input.queue({Ev::KeyDown, 0, 0, platform::KeyCode::Escape});
                releases_.push_back({frame + 1, {Ev::KeyUp, 0, 0, platform::KeyCode::Escape}});
                break;
            case Kind::ShiftDown: input.queue({Ev::KeyDown, 0, 0, platform::KeyCode::LeftShift}); break;
            case Kind::ShiftUp: input.queue({Ev::KeyUp, 0, 0, platform::KeyCode::LeftShift}); break;
            case Kind::Clock:
                if (auto* clock = session_.manualClock()) clock->advance(e.seconds);
                break;
            case Kind::Click:
            case Kind::Call: {
                platform::GameObject* target = engine.world().find(e.object).get();
                if (!target) return complain(e, "no active object \"" + e.object + "\"");
                if (e.kind == Kind::Call) {
                    engine.callMethod(*target, e.method, platform::MethodArgs{e.text, e.hasText, nullptr});
                } else if (auto* button = target->getComponent<platform::Button>()) {
                    if (!button->click()) complain(e, "the button on \"" + e.object + "\" is not live or not interactable");
                } else {
                    complain(e, "\"" + e.object + "\" has no button");
                }
                break;
            }
        }
    }

    void complain(const platform::ScriptEvent& e, const std::string& what) {
        session_.log().error(name_ + ":" + std::to_string(e.line) + ": " + what);
    }

    Session& session_;
    platform::InputScript script_;
    std::string name_;
    std::size_t next_ = 0;
    std::vector<Release> releases_;
};

}  // namespace

int runHeadless(const RunOptions& options) {
    platform::InputScript script;
    if (!options.inputFile.empty()) {
        std::ifstream in(options.inputFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "velnor: cannot read the input script %s\n", options.inputFile.c_str());
            return 2;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        auto parsed = platform::parseInputScript(text.str(), options.inputFile, kFramesPerSecond, error);
        if (!parsed) {
            std::fprintf(stderr, "velnor: %s\n", error.c_str());
            return 2;
        }
        script = std::move(*parsed);
    }
    if (!(options.seconds >= 0) || !std::isfinite(options.seconds)) {
        std::fprintf(stderr, "velnor: --seconds must be a number of seconds, 0 or more\n");
        return 2;
    }

    std::string error;
    auto session = Session::open(options, true, error);
    if (!session) {
        std::fprintf(stderr, "velnor: %s\n", error.c_str());
        return 2;
    }
    auto& engine = session->engine();
    if (!engine.loadSceneNow(options.scene)) return 2;

    ScriptPlayer player(*session, std::move(script), options.inputFile);
    const auto frames = static_cast<std::int64_t>(std::llround(options.seconds * kFramesPerSecond));
    constexpr double kFrame = 1.0 / kFramesPerSecond;
    for (std::int64_t f = 0; f < frames && !session->app().quitRequested(); ++f) {
        player.beforeFrame(f);
        engine.frame(kFrame);
        if (auto* clock = session->manualClock()) clock->advance(kFrame);
    }
    engine.applicationQuit();
    return 0;
}

}  // namespace app
