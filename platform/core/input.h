// Input as components read it: the primary pointer (mouse button 0 or the
// first touch), a few keys, and whether the pointer is over an interface
// element. "Down" and "up" are true only during the frame they happened in.
//
// Devices (SDL, the headless script) queue events at any time; the engine
// applies them at the input step of the frame, so a whole frame sees one
// consistent state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// Key codes as the game names them: the back key is reported as Escape.
enum class KeyCode : int { Escape = 27, LeftShift = 304 };

struct InputEvent {
    enum class Kind : std::uint8_t { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp };
    Kind kind = Kind::PointerDown;
    float x = 0, y = 0;  // screen units, origin top-left
    KeyCode key = KeyCode::Escape;
};

class Input {
public:
    Input() { queued_.reserve(16); }

    bool getMouseButtonDown(int button) const { return button == 0 && pointerDown_; }
    bool getMouseButtonUp(int button) const { return button == 0 && pointerUp_; }
    bool getMouseButton(int button) const { return button == 0 && pointerHeld_; }
    float pointerX() const { return x_; }
    float pointerY() const { return y_; }

    bool getKeyDown(KeyCode key) const { return keys_[slot(key)].down; }
    bool getKeyUp(KeyCode key) const { return keys_[slot(key)].up; }
    bool getKey(KeyCode key) const { return keys_[slot(key)].held; }

    // True when the pointer is over an interface element that catches it.
    bool isPointerOverUI() const { return overUI_; }

    // Device side.
    void queue(const InputEvent& e) { queued_.push_back(e); }
    // Engine side: clears this-frame flags and applies the queued events.
    void applyQueued();
    void setPointerOverUI(bool over) { overUI_ = over; }

private:
    struct KeyState {
        bool down = false, up = false, held = false;
    };
    static std::size_t slot(KeyCode key) { return key == KeyCode::Escape ? 0 : 1; }

    std::vector<InputEvent> queued_;
    bool pointerDown_ = false, pointerUp_ = false, pointerHeld_ = false;
    float x_ = 0, y_ = 0;
    bool overUI_ = false;
    std::array<KeyState, 2> keys_{};
};

}  // namespace platform
