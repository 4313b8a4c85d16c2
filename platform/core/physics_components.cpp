/*
 * Connects collider and rigidbody components to the physics simulation. Colliders are registered
 * while enabled and describe their shape for a given scale. A Rigidbody reaches its simulated body
 * through a collider on the same object; without a body, reads return a fallback and nothing is
 * sent to the simulation.
 */
#include "platform/core/physics_components.h"

#include "platform/core/engine.h"

#include <cmath>

namespace platform {

void Collider::onEnable() { engine().physics().add(*this); }
void Collider::onDisable() { engine().physics().remove(*this); }

Rigidbody* Collider::attachedRigidbody() const { return gameObject().getComponent<Rigidbody>(); }

ShapeDesc BoxCollider::shape(Vec3 s) const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    // A mirroring scale flips the center but must not make an extent negative: size 2 and center 1
    // at scale -3 give half extent 3 and center -3.
    d.halfExtents = Vec3{std::abs(size.x * s.x), std::abs(size.y * s.y), std::abs(size.z * s.z)} * 0.5f;
    d.center = Vec3::scale(center, s);
    return d;
}

ShapeDesc SphereCollider::shape(Vec3 s) const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    // A sphere cannot stretch, so the largest axis scale counts: radius 0.5 at scale (1, -4, 2)
    // gives 2.
    d.radius = radius * std::max(std::abs(s.x), std::max(std::abs(s.y), std::abs(s.z)));
    d.center = Vec3::scale(center, s);
    return d;
}

BodyId Rigidbody::body() const {
    // Components are only ever appended, so the first collider found stays
    // the first until it is destroyed; then it is looked up again.
    if (const Component* known = world().component(collider_)) return static_cast<const Collider*>(known)->body();
    const Collider* c = gameObject().getComponent<Collider>();
    // When no collider is found the empty handle is stored, so the next call searches again and
    // picks up one added since.
    collider_ = c ? c->id() : ComponentId{};
    return c ? c->body() : kNoBody;
}

Vec3 Rigidbody::velocity() const {
    const BodyId b = body();
    return b == kNoBody ? Vec3{} : engine().physics().world().velocity(b);
}

// Without a body the velocity is dropped, not kept for later.
void Rigidbody::setVelocity(Vec3 v) {
    if (const BodyId b = body(); b != kNoBody) engine().physics().world().setVelocity(b, v);
}

void Rigidbody::addForce(Vec3 force) {
    if (const BodyId b = body(); b != kNoBody) engine().physics().world().addForce(b, force);
}

void Rigidbody::setKinematic(bool kinematic) {
    // The field is set even when there is no body to switch.
    isKinematic = kinematic;
    if (const BodyId b = body(); b != kNoBody)
        engine().physics().world().setKind(b, kinematic ? BodyKind::Kinematic : BodyKind::Dynamic);
}

// Once a body exists, the simulation's value is returned and not the field.
float Rigidbody::linearDrag() const {
    const BodyId b = body();
    return b == kNoBody ? drag : engine().physics().world().drag(b);
}

void Rigidbody::setLinearDrag(float d) {
    drag = d;
    if (const BodyId b = body(); b != kNoBody) engine().physics().world().setDrag(b, d);
}

}  // namespace platform
