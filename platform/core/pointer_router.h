// The pointer on the interface: which element it is over, the button it
// clicks (down and up on the same one) and the slider it drags. A button
// inside an element that is still popping in (a tween growing it for less
// than kOpeningSeconds) takes no press, so a tap meant for the game cannot
// land on a dialog that opens under it. The engine
// runs it in the input step of every frame (component.h); it keeps only the
// pressed button and the dragged slider between frames.
#pragma once

#include "platform/core/handle.h"

namespace platform {

class Input;
class Tweens;
class World;

class PointerRouter {
public:
    static constexpr double kOpeningSeconds = 0.3;

    // Routes this frame's pointer: sets "pointer over interface", presses and
    // clicks buttons, starts, moves and ends a slider drag.
    void route(World& world, Input& input, const Tweens& tweens);
    // Forgets what was pressed or dragged (a scene load).
    void reset();

private:
    void press(World& world, Input& input, const Tweens& tweens);
    void drag(World& world, Input& input);

    ComponentId pressedButton_{};
    ComponentId draggedSlider_{};  // the slider the held pointer moves
};

}  // namespace platform
