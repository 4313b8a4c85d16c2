/*
 * Plays a scene in fixed steps without a window. Each frame first lets ScriptPlayer feed in the
 * script events that are due, then steps the session by 1/60 s, then writes the screenshots that
 * were asked for. ScriptPlayer turns events into queued input, SDK answers, clock moves and direct
 * calls, but only notes a screenshot, because the picture has to show the state after the step.
 * Canvas, renderer and writer are made when first needed and then kept. A failure while opening
 * comes back through `error`; once frames run, problems go to the session's log and the run goes
 * on.
 */
#include "app/headless_run.h"

#include "app/game_look.h"
#include "app/game_texts.h"

#include "level_objects/fading.h"
#include "platform/core/engine.h"
#include "platform/core/ui_components.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace app {

platform::Overlays sessionOverlays(Session& session) {
    platform::Overlays o;
    platform::SdkStandIn& sdk = session.sdk();
    o.advertPlaying = sdk.advertPlaying();
    o.advertSecondsLeft = sdk.advertSecondsLeft();
    // Left at its default while the button is hidden, so whoever draws is not handed a place for a
    // button that is not shown yet.
    if (sdk.closeButtonShown()) o.advertClose = sdk.closeButton();
    o.exitPending = sdk.exitPending();
    return o;
}

// The text table is passed by address, which works because textTable makes each table once and
// returns a reference to it. The GUI pass captures nothing and is given the engine at each draw.
void installGuiPass(platform::SceneRenderer& renderer, const std::string& language) {
    renderer.setTheme(gameTheme());
    renderer.setTexts(&textTable(chooseLanguage(language)));
    renderer.setGuiPass([](platform::Engine& engine, std::vector<platform::GuiQuad>& out) {
        engine.world().forEachActiveObject([&](platform::GameObject& o) {
            // The alpha is clamped because a fade may step past its end: 1.2 is drawn as 1, and
            // -0.1 as 0.
            if (auto* f = o.getComponent<level_objects::fading>(); f && f->isLive())
                out.push_back({f->fadeOutTexture, std::clamp(f->alpha, 0.f, 1.f), f->drawDepth});
        });
    });
}

// Stored releases go in before the script's own events. With taps at frames 10 and 11, frame 11
// queues the first tap's up and then the second tap's down; the other way round, the second press
// would come while the first was still held.
void ScriptPlayer::beforeFrame(std::int64_t frame) {
    auto& input = session_.engine().input();
    for (auto it = releases_.begin(); it != releases_.end();) {
        if (it->frame <= frame) {
            input.queue(it->event);
            // erase keeps the order of the rest, so releases due in the same frame are queued in
            // the order their presses came.
            it = releases_.erase(it);
        } else {
            ++it;
        }
    }
    while (const platform::ScriptEvent* e = due(frame)) apply(*e, frame);
}

// Hands out one event a call until it returns null. A reader has to read an event to learn its
// frame, so one event may wait in `read_`. The pointer returned then points at `read_`, which the
// next call may overwrite, so an event must be applied before another is asked for.
const platform::ScriptEvent* ScriptPlayer::due(std::int64_t frame) {
    if (!reader_) {
        // Only the next event is looked at, so the events must be in frame order: one that is
        // still waiting holds back those behind it.
        if (next_ == script_.events.size() || script_.events[next_].frame > frame) return nullptr;
        return &script_.events[next_++];
    }
    if (!haveRead_) {
        haveRead_ = reader_->next(read_);
        if (!haveRead_) {  // the end (a checked script has no bad line)
            if (!reader_->error().empty()) session_.log().error(reader_->error());
            // Without the reader, later calls take the branch above, where the empty `script_`
            // gives null at once.
            reader_.reset();
            return nullptr;
        }
    }
    // An event that is not due stays in `read_` with `haveRead_` set. One for frame 90, read at
    // frame 30, is looked at again each frame and handed out at 90.
    if (read_.frame > frame) return nullptr;
    haveRead_ = false;
    return &read_;
}

// Pointer and key events are queued on the engine's input, while Click and Call act on their
// object at once, before the frame is stepped.
void ScriptPlayer::apply(const platform::ScriptEvent& e, std::int64_t frame) {
    using Kind = platform::ScriptEvent::Kind;
    using Ev = platform::InputEvent::Kind;
    auto& engine = session_.engine();
    auto& input = engine.input();
    // The SDK's advert covers the game, as in the window: a press goes to
    // the advert (only its close button takes it) and nothing reaches the game.
    const bool pointer =
        e.kind == Kind::Tap || e.kind == Kind::PointerDown || e.kind == Kind::PointerUp || e.kind == Kind::PointerMove;
    if (pointer && session_.sdk().advertPlaying()) {
        if (e.kind == Kind::Tap || e.kind == Kind::PointerDown) session_.sdk().pressAdvert(e.x, e.y);
        // Leaving here also means that a tap on the advert stores no release, so the game gets no
        // up without a down. Releases stored before the advert began are still delivered by
        // beforeFrame.
        return;
    }
    switch (e.kind) {
        case Kind::Tap:
            input.queue({Ev::PointerDown, e.x, e.y, {}});
            // The up waits for the next frame, so one whole step sees the pointer held.
            releases_.push_back({frame + 1, {Ev::PointerUp, e.x, e.y, {}}});
            break;
        case Kind::PointerDown: input.queue({Ev::PointerDown, e.x, e.y, {}}); break;
        case Kind::PointerUp: input.queue({Ev::PointerUp, e.x, e.y, {}}); break;
        case Kind::PointerMove: input.queue({Ev::PointerMove, e.x, e.y, {}}); break;
        case Kind::KeyBack:
            input.queue({Ev::KeyDown, 0, 0, platform::KeyCode::Escape});
            releases_.push_back({frame + 1, {Ev::KeyUp, 0, 0, platform::KeyCode::Escape}});
            break;
        case Kind::ShiftDown: input.queue({Ev::KeyDown, 0, 0, platform::KeyCode::LeftShift}); break;
        case Kind::ShiftUp: input.queue({Ev::KeyUp, 0, 0, platform::KeyCode::LeftShift}); break;
        case Kind::Clock:
            // Without a manual clock the event does nothing. A refused advance is reported with
            // the time the clock shows afterwards.
            if (auto* clock = session_.manualClock(); clock && !clock->advance(e.seconds))
                complain(e, "the wall clock stops at " + platform::formatLocalTime(clock->now()) +
                                ", as far as stored times go");
            break;
        case Kind::Sdk:
        case Kind::CloseAd:
        case Kind::ExitConfirm:
        case Kind::ExitCancel: applySdk(e); break;
        // Taken after the step, so the picture also shows the effect of events that follow this
        // one in the same frame.
        case Kind::Screenshot: shots_.push_back({e.text, e.line}); break;
        case Kind::Click:
        case Kind::Call: {
            // Looked up by name when the event fires, so a script can address objects that are
            // made during the run.
            platform::GameObject* target = engine.world().find(e.object).get();
            if (!target) return complain(e, "no active object \"" + platform::logValue(e.object) + "\"");
            if (e.kind == Kind::Call) {
                // `hasText` goes along with the text so that an empty argument can be told from
                // none.
                engine.callMethod(*target, e.method, platform::MethodArgs{e.text, e.hasText, nullptr});
            } else if (auto* button = target->getComponent<platform::Button>()) {
                // The button is clicked directly, with no pointer position, so the advert check
                // above does not hold it back.
                if (!button->click())
                    complain(e,
                             "the button on \"" + platform::logValue(e.object) + "\" is not live or not interactable");
            } else {
                // Built from the left: GCC 12 at -O3 warns falsely (-Wrestrict) on "..." + a temporary.
                complain(e, std::string(1, '"').append(platform::logValue(e.object)) + "\" has no button");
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
            if (!sdk.closeAdvertEarly())
                complain(e,
                         sdk.advertPlaying() ? "the advert's close button is not shown yet" : "no advert is playing");
            break;
        case Kind::ExitConfirm:
        case Kind::ExitCancel:
            // The comparison is the answer itself: true for ExitConfirm, false for ExitCancel.
            if (!sdk.answerExit(e.kind == Kind::ExitConfirm)) complain(e, "the SDK asked no exit question");
            break;
        default: break;
    }
}

// Gives messages such as "demo.txt:12: no advert is playing", so the script line can be found from
// the log.
void ScriptPlayer::complain(const platform::ScriptEvent& e, const std::string& what) {
    session_.log().error(name_ + ":" + std::to_string(e.line) + ": " + what);
}

namespace {

// The whole file in one piece of memory its size (a pipe: whatever it gives).
bool readWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 when it fails, which must not reach the cast to std::size_t, where it would
    // become a huge length.
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(size));
        // Drops the unfilled tail if the file became shorter after it was measured.
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Picks up what lies beyond the measured size. A short last chunk makes read fail although
    // bytes arrived, hence the gcount test: 70000 further bytes come as 65536 and then 4464.
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets only the eof and fail bits, so false here means a real read error.
    return !in.bad();
}

}  // namespace

std::unique_ptr<HeadlessRun> HeadlessRun::open(const RunOptions& options, std::string& error) {
    if (options.inputFile.empty()) return open(options, platform::InputScript{}, error);
    std::string text;
    if (!readWhole(options.inputFile, text)) {
        error = "cannot read the input script " + options.inputFile;
        return nullptr;
    }
    // Every line is checked before anything runs; the events are read again
    // as the frames reach them.
    platform::ScriptReader reader(std::move(text), options.inputFile, kFramesPerSecond);
    if (!reader.check()) {
        error = reader.error();
        return nullptr;
    }
    auto run = start(options, error);
    // The player keeps a reference to the session. That holds because the session lives on the
    // heap, owned by the run, and `player_` is declared after `session_` and so is destroyed
    // before it.
    if (run) run->player_ = std::make_unique<ScriptPlayer>(*run->session_, std::move(reader));
    return run;
}

std::unique_ptr<HeadlessRun> HeadlessRun::open(const RunOptions& options, platform::InputScript script,
                                               std::string& error) {
    auto run = start(options, error);
    if (run) run->player_ = std::make_unique<ScriptPlayer>(*run->session_, std::move(script), options.inputFile);
    return run;
}

std::unique_ptr<HeadlessRun> HeadlessRun::start(const RunOptions& options, std::string& error) {
    // std::make_unique cannot reach the private constructor.
    std::unique_ptr<HeadlessRun> run(new HeadlessRun());
    run->language_ = options.language;
    run->session_ = Session::open(options, true, error);
    if (!run->session_) return nullptr;
    if (!run->engine().loadSceneNow(options.scene)) {
        error = "the scene \"" + options.scene + "\" was not loaded";
        return nullptr;
    }
    run->session_->basicApp().acceptCaptures(true);
    if (!options.screenshotDir.empty()) {
        std::error_code ec;
        // A folder that already exists is no error. One that cannot be made stops the run here,
        // before the first frame.
        std::filesystem::create_directories(options.screenshotDir, ec);
        if (ec) {
            error = "cannot make the screenshot folder " + options.screenshotDir + ": " + ec.message();
            return nullptr;
        }
        run->screenshotDir_ = options.screenshotDir;
        if (!run->enableDrawing(error)) return nullptr;
    }
    return run;
}

// May be called again at no cost: `renderer_` is set only once the canvas exists, so a failed
// attempt leaves it null and the next call tries anew. An error the renderer reports about itself
// is logged and does not count as failure.
bool HeadlessRun::enableDrawing(std::string& error) {
    if (renderer_) return true;
    canvas_ = platform::SoftwareCanvas::create(error);
    if (!canvas_) return false;
    renderer_ = std::make_unique<platform::SceneRenderer>(canvas_->renderer());
    installGuiPass(*renderer_, language_);
    if (!renderer_->error().empty()) session_->log().error(renderer_->error());
    return true;
}

const platform::SoftwareCanvas* HeadlessRun::drawNow() {
    std::string error;
    if (!enableDrawing(error)) {
        session_->log().error(error);
        return nullptr;
    }
    renderer_->draw(engine(), sessionOverlays(*session_));
    // SDL batches drawing commands; presenting carries them out, so the surface holds the finished
    // picture when it is read.
    SDL_RenderPresent(canvas_->renderer());
    return canvas_.get();
}

void HeadlessRun::takeScreenshots() {
    // One drawing serves every shot of this frame; a failed one is tried again.
    const platform::SoftwareCanvas* canvas = nullptr;
    // The pixels are copied here and encoded on the writer's thread.
    auto save = [&](const std::string& path, const std::string& where) {
        // Drawn on the first request, so a frame without shots costs no drawing.
        if (!canvas) canvas = drawNow();
        if (!canvas) return;
        if (!shots_) shots_ = std::make_unique<platform::ScreenshotWriter>(session_->log());
        std::string error;
        if (shots_->save(*canvas->surface(), path, error)) session_->log().debug("screenshot written: " + path);
        else session_->log().error(where + error);
    };
    // Captures the game asked for (the debug time scale's Shift key).
    for (const std::string& path : session_->basicApp().takeCaptures()) save(path, "");
    auto& shots = player_->pendingShots();
    for (const auto& shot : shots) {
        const std::string where = player_->name() + ":" + std::to_string(shot.line) + ": screenshot " + shot.name;
        // Only script shots need the folder; the captures above bring their own path.
        if (screenshotDir_.empty()) {
            session_->log().error(where + ": no --screenshot-dir given, nothing written");
            continue;
        }
        save((std::filesystem::path(screenshotDir_) / (shot.name + ".png")).string(), where + ": ");
    }
    // Failed shots are dropped too, so none is repeated in the next frame.
    shots.clear();
}

void HeadlessRun::frame() {
    constexpr double kFrame = 1.0 / kFramesPerSecond;
    // The player gets the count before it is raised, so the first frame is 0.
    player_->beforeFrame(frame_++);
    session_->frame(kFrame);
    // Bursts are timed from the frame they start, drawn or not.
    if (renderer_) renderer_->observe(engine());
    takeScreenshots();
    if (shots_) shots_->collect();
}

void HeadlessRun::runUntil(double seconds) {
    // Written as a negation so that NaN also returns here.
    if (!(seconds > 0)) return;
    // Frames count from the start of the run: runUntil(1) and then runUntil(3) run 60 and 120
    // frames. Clamping first keeps llround's argument in range.
    const auto frames = static_cast<std::int64_t>(std::llround(std::min(seconds, kMaxRunSeconds) * kFramesPerSecond));
    while (frame_ < frames && !session_->app().quitRequested()) frame();
    if (shots_) shots_->finish();
}

int runHeadless(const RunOptions& options) {
    // NaN fails both comparisons and is refused as well. Zero is accepted and runs no frame.
    if (!(options.seconds >= 0 && options.seconds <= kMaxRunSeconds)) {
        std::fprintf(stderr, "velnor: --seconds must be a number of seconds from 0 to %.0f (a week)\n", kMaxRunSeconds);
        return 2;
    }
    std::string error;
    auto run = HeadlessRun::open(options, error);
    if (!run) {
        // A scene that failed to load has already said why in the error log.
        if (!error.empty() && error.find("was not loaded") == std::string::npos) printError(error);
        return 2;
    }
    run->runUntil(options.seconds);
    // Called whether the time ran out or the game asked to quit. Errors logged while playing do
    // not change the exit code.
    run->engine().applicationQuit();
    return 0;
}

}  // namespace app
