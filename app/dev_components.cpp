/*
 * Logs contacts and turns taps into kicks, for trying out physics by hand. The four contact
 * callbacks share one log helper, while the kicker polls the input in its update and acts on the
 * rigidbody of its own object.
 */
#include "app/dev_components.h"

#include "platform/core/engine.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"

namespace app {

using platform::Collider;
using platform::Collision;

namespace {
void say(platform::Component& self, const char* what, platform::GameObject& other) {
    self.engine().log().debug(self.gameObject().name() + " " + what + " " + other.name() + " (" + other.tag() + ")");
}
}  // namespace

void ContactLogger::onCollisionEnter(const Collision& c) { say(*this, "hits", c.gameObject()); }
void ContactLogger::onCollisionExit(const Collision& c) { say(*this, "leaves", c.gameObject()); }
void ContactLogger::onTriggerEnter(Collider& other) { say(*this, "enters", other.gameObject()); }
void ContactLogger::onTriggerExit(Collider& other) { say(*this, "exits", other.gameObject()); }

void TapKicker::update() {
    const auto& input = engine().input();
    if (!input.getMouseButtonDown(0) || input.isPointerOverUI()) return;
    // Without a rigidbody the tap does nothing and is not counted.
    auto* body = gameObject().getComponent<platform::Rigidbody>();
    if (!body) return;
    // A kinematic body is released first, so that the force can move it.
    if (body->kinematic()) body->setKinematic(false);
    // Wiping the old velocity makes a kick during a fall work like one from rest.
    body->setVelocity({});
    body->addForce(force);
    ++kicks;
    counter->text = std::to_string(kicks);
}

void registerDevComponents(platform::ComponentRegistry& registry) {
    registry.add<ContactLogger>("ContactLogger");
    registry.add<TapKicker>("TapKicker");
}

}  // namespace app
