/*
 * Reacts to two door contacts: the box's own trigger leaves an effect at a door, and the special
 * door plays its sound and starts the fade to another scene.
 */
#include "level_objects/doors.h"

#include "platform/core/engine.h"
#include "platform/core/object_pool.h"
#include "platform/core/physics_components.h"
#include "platform/core/require.h"

namespace level_objects {

void DoorTriggerManager::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("door")) return;
    const platform::Vec3 door = other.transform().position();
    // A door at (2, 7, 5) gets its effect at (2, 7, 0).
    platform::spawnCopy(world(), *effect, {door.x, door.y, 0}, platform::Quat::fromEulerDegrees(kEffectEuler));
}

void doorhidetrigger::start() { myaudio = &platform::requireComponent<platform::AudioSource>(gameObject()); }

void doorhidetrigger::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    myaudio->play();
    engine().fade().start(kScene, kFadeColor, kFadeRate);
}

}  // namespace level_objects
