/*
 * Drains SDL's event queue and turns it into engine input, window flags and recorder entries. pump
 * stores the session, recorder and frame first; handle and pointer then read them for the events
 * of that pass. Mouse and touch both end in pointer, which queues, counts and records in one
 * place. A playing advert and a pending exit question come before the game and keep the events
 * they use. The window flags and the counts carry over from one pass to the next.
 */
#include "app/event_pump.h"

#include "platform/core/ui_components.h"

namespace app {

using platform::kScreenHeight;
using platform::kScreenWidth;

void EventPump::pump(Session& session, InputRecorder* recorder, std::int64_t frame) {
    // handle and pointer go through session_, so it is set before the first event is taken.
    session_ = &session;
    recorder_ = recorder;
    frame_ = frame;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle(ev);
}

void EventPump::pointer(platform::InputEvent::Kind kind, float x, float y) {
    using Kind = platform::InputEvent::Kind;
    session_->engine().input().queue({kind, x, y, {}});
    // Counted ahead of the recorder check, so the totals are right without a recording too.
    if (kind == Kind::PointerDown) ++pointerDowns_;
    if (kind == Kind::PointerUp) ++pointerUps_;
    if (!recorder_) return;
    switch (kind) {
        case Kind::PointerDown: recorder_->pointerDown(frame_, x, y); break;
        case Kind::PointerUp: recorder_->pointerUp(frame_, x, y); break;
        case Kind::PointerMove: recorder_->pointerMove(frame_, x, y); break;
        // Key events do not come through here; handle queues and records them itself.
        default: break;
    }
}

void EventPump::handle(const SDL_Event& ev) {
    using Kind = platform::InputEvent::Kind;
    platform::SdkStandIn& sdk = session_->sdk();
    auto& input = session_->engine().input();
    switch (ev.type) {
        // closed_ stays set once raised, while minimised_ and unfocused_ follow the window back.
        case SDL_QUIT: closed_ = true; break;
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
            if (fingers_ && !filter_.mouse(ev.button.timestamp)) break;
            // The SDK's advert covers the game: only its close button takes a press.
            if (sdk.advertPlaying()) {
                // The left-button test comes further down, so another mouse button can press the
                // advert as well. A closing is recorded only when pressAdvert returns true.
                if (ev.type == SDL_MOUSEBUTTONDOWN &&
                    sdk.pressAdvert(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)) && recorder_)
                    recorder_->closeAdvert(frame_);
                break;
            }
            // SDL can make mouse events out of touches and marks them SDL_TOUCH_MOUSEID. With
            // fingers on, taking these as well would turn one tap into two presses.
            if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID)
                pointer(ev.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                        static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (fingers_ && !filter_.mouse(ev.motion.timestamp)) break;
            // Only a held pointer matters (it drags a slider).
            if ((ev.motion.state & SDL_BUTTON_LMASK) && ev.motion.which != SDL_TOUCH_MOUSEID && !sdk.advertPlaying())
                pointer(Kind::PointerMove, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!fingers_) break;
            const auto phase = ev.type == SDL_FINGERDOWN ? PointerFilter::Phase::Down
                               : ev.type == SDL_FINGERUP ? PointerFilter::Phase::Up
                                                         : PointerFilter::Phase::Move;
            // The filter is asked before the advert check, so it also hears of touches that the
            // advert swallows.
            if (!filter_.finger(phase, ev.tfinger.fingerId, ev.tfinger.timestamp)) break;
            // The renderer gives a finger's place across the letterboxed
            // screen, clamped to its edges, from 0 to 1.
            const float x = ev.tfinger.x * kScreenWidth, y = ev.tfinger.y * kScreenHeight;
            // Releases and moves are swallowed too while the advert is up; only a press can close
            // it.
            if (sdk.advertPlaying()) {
                if (phase == PointerFilter::Phase::Down && sdk.pressAdvert(x, y) && recorder_)
                    recorder_->closeAdvert(frame_);
                break;
            }
            // x and y are in screen units by now: a touch at 0.5 across arrives as kScreenWidth /
            // 2.
            pointer(phase == PointerFilter::Phase::Down ? Kind::PointerDown
                    : phase == PointerFilter::Phase::Up ? Kind::PointerUp
                                                        : Kind::PointerMove,
                    x, y);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key sends repeated SDL_KEYDOWN events; dropping them keeps one hold to one
            // press, in the engine and in the recording.
            if (ev.key.repeat) break;
            // The SDK's exit question: Y (or Enter) quits, N goes on.
            if (sdk.exitPending() && ev.type == SDL_KEYDOWN) {
                const auto key = ev.key.keysym.sym;
                const bool yes = key == SDLK_y || key == SDLK_RETURN;
                // Other keys go on to the code below even while the question stands, Escape among
                // them.
                if (yes || key == SDLK_n) {
                    sdk.answerExit(yes);
                    if (recorder_) recorder_->answerExit(frame_, yes);
                    // The answering press ends here. Its release is let through, but matches
                    // neither of the keys handled below.
                    break;
                }
            }
            const auto kind = ev.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
            // SDLK_AC_BACK is the back key on Android. Both keys are queued as Escape, so the game
            // has one key to handle.
            if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK) {
                input.queue({kind, 0, 0, platform::KeyCode::Escape});
                if (recorder_ && kind == Kind::KeyDown) recorder_->backKey(frame_);  // only the press matters
            } else if (ev.key.keysym.sym == SDLK_LSHIFT) {
                input.queue({kind, 0, 0, platform::KeyCode::LeftShift});
                // Press and release are both recorded, since shift can be held over many frames.
                if (recorder_) recorder_->shift(frame_, kind == Kind::KeyDown);
            }
            break;
        }
        default: break;
    }
}

}  // namespace app
