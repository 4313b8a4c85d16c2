#include "platform/core/game_object.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/world.h"

namespace platform {

Vec3 Transform::position() const {
    const GameObject* parent = owner_.parent();
    if (!parent) return localPosition;
    return parent->transform().transformPoint(localPosition);
}

void Transform::setPosition(Vec3 world) {
    const GameObject* parent = owner_.parent();
    localPosition = parent ? parent->transform().inverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    const GameObject* parent = owner_.parent();
    return parent ? parent->transform().rotation() * localRotation : localRotation;
}

void Transform::setRotation(Quat world) {
    const GameObject* parent = owner_.parent();
    localRotation = parent ? parent->transform().rotation().conjugate() * world : world;
}

Vec3 Transform::lossyScale() const {
    const GameObject* parent = owner_.parent();
    return parent ? Vec3::scale(parent->transform().lossyScale(), localScale) : localScale;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    return position() + rotation().rotate(Vec3::scale(lossyScale(), local));
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Vec3 s = lossyScale();
    const Vec3 v = rotation().conjugate().rotate(world - position());
    auto safeDiv = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    return {safeDiv(v.x, s.x), safeDiv(v.y, s.y), safeDiv(v.z, s.z)};
}

GameObject::GameObject(World& world, ObjectId id, std::string name)
    : world_(world), id_(id), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    if (isTemplate_ || destroyed_ || building_ || !activeSelf_) return false;
    const GameObject* p = parent();
    return p ? p->activeInHierarchy() : true;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    world_.refresh(*this);
    if (!active) world_.engine().scheduler().endInactive(world_);
}

// A live object never has a destroyed parent; a destroyed one keeps its place
// until released, so its onDisable / onDestroy still see its world pose.
GameObject* GameObject::parent() const { return parent_.valid() ? world_.slotObject(parent_) : nullptr; }

GameObject* GameObject::findChild(std::string_view name) const {
    for (const ObjectId id : children_)
        if (GameObject* c = world_.object(id); c && c->name() == name) return c;
    return nullptr;
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    const Vec3 pos = transform_.position();
    const Quat rot = transform_.rotation();
    const Vec3 scale = transform_.lossyScale();
    world_.reparent(*this, parent);
    if (worldPositionStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        const Vec3 ps = parent ? parent->transform().lossyScale() : Vec3{1, 1, 1};
        auto safeDiv = [](float a, float b) { return b == 0 ? 0.f : a / b; };
        transform_.localScale = {safeDiv(scale.x, ps.x), safeDiv(scale.y, ps.y), safeDiv(scale.z, ps.z)};
    }
    world_.refresh(*this);
    world_.engine().scheduler().endInactive(world_);  // an inactive new parent ends them too
}

std::string GameObject::path() const {
    const GameObject* p = parent();
    return p ? p->path() + "/" + name_ : name_;
}

bool GameObject::isComponentDestroyed(const Component& c) { return c.destroyed_; }

}  // namespace platform
