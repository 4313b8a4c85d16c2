#include "app/headless_run.h"

#include "platform/core/ui_components.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace app {

void ScriptPlayer::beforeFrame(std::int64_t frame) {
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

void ScriptPlayer::apply(const platform::ScriptEvent& e, std::int64_t frame) {
    using Kind = platform::ScriptEvent::Kind;
    using Ev = platform::InputEvent::Kind;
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
        case Kind::Sdk:
        case Kind::CloseAd:
        case Kind::ExitConfirm:
        case Kind::ExitCancel: applySdk(e); break;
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

void ScriptPlayer::applySdk(const platform::ScriptEvent& e) {
    using Kind = platform::ScriptEvent::Kind;
    platform::SdkStandIn& sdk = session_.sdk();
    switch (e.kind) {
        case Kind::Sdk: sdk.deliver(e.method, e.text); break;
        case Kind::CloseAd:
            if (!sdk.closeAdvertEarly()) complain(e, "no advert is playing");
            break;
        case Kind::ExitConfirm:
        case Kind::ExitCancel:
            if (!sdk.answerExit(e.kind == Kind::ExitConfirm)) complain(e, "the SDK asked no exit question");
            break;
        default: break;
    }
}

void ScriptPlayer::complain(const platform::ScriptEvent& e, const std::string& what) {
    session_.log().error(name_ + ":" + std::to_string(e.line) + ": " + what);
}

std::unique_ptr<HeadlessRun> HeadlessRun::open(const RunOptions& options, std::string& error) {
    platform::InputScript script;
    if (!options.inputFile.empty()) {
        std::ifstream in(options.inputFile, std::ios::binary);
        if (!in) {
            error = "cannot read the input script " + options.inputFile;
            return nullptr;
        }
        std::ostringstream text;
        text << in.rdbuf();
        auto parsed = platform::parseInputScript(text.str(), options.inputFile, kFramesPerSecond, error);
        if (!parsed) return nullptr;
        script = std::move(*parsed);
    }
    return open(options, std::move(script), error);
}

std::unique_ptr<HeadlessRun> HeadlessRun::open(const RunOptions& options, platform::InputScript script,
                                               std::string& error) {
    std::unique_ptr<HeadlessRun> run(new HeadlessRun());
    run->session_ = Session::open(options, true, error);
    if (!run->session_) return nullptr;
    if (!run->engine().loadSceneNow(options.scene)) {
        error = "the scene \"" + options.scene + "\" was not loaded";
        return nullptr;
    }
    run->player_ = std::make_unique<ScriptPlayer>(*run->session_, std::move(script), options.inputFile);
    return run;
}

void HeadlessRun::frame() {
    constexpr double kFrame = 1.0 / kFramesPerSecond;
    player_->beforeFrame(frame_++);
    engine().frame(kFrame);
    if (auto* clock = session_->manualClock()) clock->advance(kFrame);
}

void HeadlessRun::runUntil(double seconds) {
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * kFramesPerSecond));
    while (frame_ < frames && !session_->app().quitRequested()) frame();
}

int runHeadless(const RunOptions& options) {
    if (!(options.seconds >= 0) || !std::isfinite(options.seconds)) {
        std::fprintf(stderr, "velnor: --seconds must be a number of seconds, 0 or more\n");
        return 2;
    }
    std::string error;
    auto run = HeadlessRun::open(options, error);
    if (!run) {
        // A scene that failed to load has already said why in the error log.
        if (!error.empty() && error.find("was not loaded") == std::string::npos)
            std::fprintf(stderr, "velnor: %s\n", error.c_str());
        return 2;
    }
    run->runUntil(options.seconds);
    run->engine().applicationQuit();
    return 0;
}

}  // namespace app
