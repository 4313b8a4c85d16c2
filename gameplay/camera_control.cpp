/*
 * Eases the camera's height toward the player's plus an offset, looking the player up by tag once
 * at the start.
 */
#include "gameplay/camera_control.h"

#include "gameplay/level_table.h"
#include "platform/core/engine.h"

#include <algorithm>

namespace gameplay {

void CameraFollow::start() { Player = world().findWithTag("Player"); }

void CameraFollow::lerpTowardsBallTransform() {
    const platform::GameObject* player = Player.get();
    if (!player) return;  // gone at death or at the end point: the camera stays
    const float offset = level_.descending(engine()) ? kOffsetDescending : climbingOffset_;
    const platform::Vec3 here = transform().position();
    const platform::Vec3 target{here.x, player->transform().position().y + offset, here.z};
    // The clamp stops a long frame from overshooting: with lerpTime 3, half a second gives 1.5,
    // cut to 1.
    const float t = std::clamp(engine().time().smoothDeltaTime * lerpTime, 0.f, 1.f);
    transform().setPosition(here + (target - here) * t);
}

}  // namespace gameplay
