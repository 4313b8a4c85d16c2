/*
 * Folds the queued device events into the state the getters read: down and up flags start afresh
 * at each call, while held flags and the pointer position carry over until an event changes them.
 */
#include "platform/core/input.h"

namespace platform {

void Input::applyQueued() {
    pointerDown_ = pointerUp_ = false;
    for (auto& k : keys_) k.down = k.up = false;
    // Events apply in arrival order, so a press and release queued together leave down and up both
    // true and held false.
    for (const auto& e : queued_) {
        switch (e.kind) {
            case InputEvent::Kind::PointerDown:
                pointerDown_ = pointerHeld_ = true;
                x_ = e.x;
                y_ = e.y;
                break;
            case InputEvent::Kind::PointerUp:
                pointerUp_ = true;
                pointerHeld_ = false;
                x_ = e.x;
                y_ = e.y;
                break;
            case InputEvent::Kind::PointerMove:
                x_ = e.x;
                y_ = e.y;
                break;
            case InputEvent::Kind::KeyDown: keys_[slot(e.key)].down = keys_[slot(e.key)].held = true; break;
            case InputEvent::Kind::KeyUp:
                keys_[slot(e.key)].up = true;
                keys_[slot(e.key)].held = false;
                break;
        }
    }
    queued_.clear();
}

}  // namespace platform
