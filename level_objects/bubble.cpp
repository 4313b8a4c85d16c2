/*
 * Counts burst bubbles through the settings store, which is the only thing the bubbles of a scene
 * share.
 */
#include "level_objects/bubble.h"

#include "platform/core/engine.h"
#include "platform/core/object_pool.h"
#include "platform/core/physics_components.h"
#include "progress/stored_keys.h"

namespace level_objects {

void BubbleTrigger::start() { progress::write(engine().store(), progress::kBubblehitcount, 0); }

void BubbleTrigger::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    platform::SettingsStore& store = engine().store();
    // Counts on from the store because hitcount belongs to this bubble alone: the third burst
    // reads 2 and stores 3.
    hitcount = progress::read(store, progress::kBubblehitcount) + 1;
    progress::write(store, progress::kBubblehitcount, hitcount);
    platform::spawnCopy(world(), *effect, transform().position(), platform::Quat{});
    engine().destroy(gameObject());
}

}  // namespace level_objects
