/*
 * Advances the overlay's opacity during the GUI pass.
 */
#include "level_objects/fading.h"

#include "platform/core/engine.h"

#include <algorithm>

namespace level_objects {

void fading::onGUI() {
    // At 0.8 per second a full fade takes 1.25 s; the clamp then holds alpha at its end.
    alpha = std::clamp(alpha + static_cast<float>(fadeDir) * fadeSpeed * engine().time().deltaTime, 0.f, 1.f);
}

float fading::BeginFade(int direction) {
    fadeDir = direction;
    return fadeSpeed;
}

}  // namespace level_objects
