// The window's events as the game takes them: pointer presses, moves and
// releases (mouse, or touches in a phone's browser), the back key and shift,
// the SDK stand-in's advert and exit question, and what the window itself
// does (closed, minimised, out of focus). What the player does is also
// written to a recording, at the frame it comes before.
#pragma once

#include "app/input_recorder.h"
#include "app/pointer_filter.h"
#include "app/session.h"
#include "platform/core/input.h"

#include <SDL.h>

#include <cstdint>

namespace app {

class EventPump {
public:
    // fingers: touches are the pointer too (a phone's browser); otherwise
    // the mouse only.
    explicit EventPump(bool fingers) : fingers_(fingers) {}

    // Takes every waiting event. `frame` is the engine frame the input
    // comes before; recorder may be null.
    void pump(Session& session, InputRecorder* recorder, std::int64_t frame);

    bool closed() const { return closed_; }
    bool minimised() const { return minimised_; }
    bool unfocused() const { return unfocused_; }
    // Pointer presses and releases handed to the engine so far.
    std::int64_t pointerDowns() const { return pointerDowns_; }
    std::int64_t pointerUps() const { return pointerUps_; }

private:
    void handle(const SDL_Event& ev);
    void pointer(platform::InputEvent::Kind kind, float x, float y);

    bool fingers_;
    PointerFilter filter_;
    bool closed_ = false, minimised_ = false, unfocused_ = false;
    std::int64_t pointerDowns_ = 0, pointerUps_ = 0;
    // For the pass being pumped.
    Session* session_ = nullptr;
    InputRecorder* recorder_ = nullptr;
    std::int64_t frame_ = 0;
};

}  // namespace app
