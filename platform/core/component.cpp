/*
 * Passes component requests on to the world and the engine's scheduler, identifying the component
 * by its id rather than its address.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/core/physics_components.h"

namespace platform {

GameObject& Collision::gameObject() const { return collider->gameObject(); }
bool Collision::compareTag(std::string_view tag) const { return collider->gameObject().compareTag(tag); }

Engine& Component::engine() const { return world().engine(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Runs after enabled_ has changed, so the world sees the new value; setting the same value
    // again returns earlier and never gets here.
    world().refresh(*this);
}

void Component::invoke(std::string_view method, float delaySeconds) {
    // The name is resolved now, so a wrong one is logged at the call and the scheduler carries
    // only the index.
    const int index = type_->methodIndex(method);
    if (index < 0) {
        engine().log().error("Invoke: no method \"" + std::string(method) + "\" on " + type_->name + " (\"" +
                             gameObject().path() + "\")");
        return;
    }
    Engine& e = engine();
    const auto delayNs = delayToNs(delaySeconds);
    e.scheduler().invoke(id_, index, e.scaledNowNs() + delayNs);
}

void Component::startRoutine(Routine routine) {
    Engine& e = engine();
    e.scheduler().start(world(), id_, std::move(routine), e.scaledNowNs(), e.realNowNs());
}

}  // namespace platform
