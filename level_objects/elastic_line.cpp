/*
 * Ties the box to an elastic line for as long as it stays in the trigger. Entering raises its
 * drag, each stay call moves the line's end to the box and pushes it, and leaving undoes the drag
 * and the stretch. Other colliders are ignored throughout.
 */
#include "level_objects/elastic_line.h"

#include "platform/core/engine.h"
#include "platform/core/object_pool.h"
#include "platform/core/physics_components.h"
#include "platform/core/require.h"
#include "platform/core/ui_components.h"

namespace level_objects {

namespace {
bool isPlayer(const platform::Collider& other) { return other.gameObject().compareTag("Player"); }
platform::Rigidbody& bodyOf(const platform::Collider& other) {
    return platform::requireComponent<platform::Rigidbody>(other.gameObject());
}
}  // namespace

void LineTrigger::onTriggerEnter(platform::Collider& other) {
    if (!isPlayer(other)) return;
    bodyOf(other).setLinearDrag(kHoldDrag);
}

void LineTrigger::onTriggerStay(platform::Collider& other) {
    if (!isPlayer(other)) return;
    platform::requireComponent<platform::LineRenderer>(line).setPosition(1, other.transform().position());
    // Added anew on each stay call, so the push lasts exactly as long as the contact.
    bodyOf(other).addForce({0, force, 0});
}

void LineTrigger::onTriggerExit(platform::Collider& other) {
    if (!isPlayer(other)) return;
    bodyOf(other).setLinearDrag(kFreeDrag);
    // The rest point is read from the line object now, so it follows that object if it has moved.
    platform::requireComponent<platform::LineRenderer>(line).setPosition(1, line->transform().position());
    platform::spawnCopy(world(), *effect, other.transform().position(), platform::Quat{});
}

}  // namespace level_objects
