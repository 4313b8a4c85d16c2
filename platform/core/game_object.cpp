/*
 * Derives world poses from local ones, and keeps an object's place, active state and path
 * consistent with its parents. Only local values are stored, so a world value is folded afresh
 * from the root on each request, and setting one converts it back through the parent's pose.
 * Changes to the active flag or the parent go through the World, which refreshes the object, and
 * then through the scheduler.
 */
#include "platform/core/game_object.h"

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/world.h"

#include <array>

namespace platform {

namespace {
struct WorldPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

// Folded from the root down, the same operations in the same order as each
// level composing its parent's pose, so the numbers match to the bit.
WorldPose composedPose(const GameObject& o) {
    std::array<const Transform*, World::kMaxDepth> chain;  // the world keeps hierarchies this shallow
    std::size_t n = 0;
    // Collected from the object up, so chain[0] is the object itself and chain[n - 1] the topmost
    // ancestor.
    for (const GameObject* p = &o; p && n < chain.size(); p = p->parent()) chain[n++] = &p->transform();
    WorldPose pose{chain[n - 1]->localPosition, chain[n - 1]->localRotation, chain[n - 1]->localScale};
    for (std::size_t i = n - 1; i-- > 0;) {
        const Transform& t = *chain[i];
        // Position comes first because it needs the parents' rotation and scale, before this
        // level's are folded in. A child at x = 1 under an unrotated parent at x = 10 with scale 2
        // lands at 12.
        pose.position = pose.position + pose.rotation.rotate(Vec3::scale(pose.scale, t.localPosition));
        pose.rotation = pose.rotation * t.localRotation;
        // Scales combine without regard to rotation, so a rotated child of an unevenly scaled
        // parent gets only an approximate world scale.
        pose.scale = Vec3::scale(pose.scale, t.localScale);
    }
    return pose;
}
}  // namespace

// A parent link can be set while parent() finds no object; the local value then counts as the
// world one, here and in the methods below.
Vec3 Transform::positionBelowParent() const { return owner_.parent() ? composedPose(owner_).position : localPosition; }

void Transform::setPositionBelowParent(Vec3 world) {
    const GameObject* parent = owner_.parent();
    localPosition = parent ? parent->transform().inverseTransformPoint(world) : world;
}

Quat Transform::rotationBelowParent() const { return owner_.parent() ? composedPose(owner_).rotation : localRotation; }

void Transform::setRotationBelowParent(Quat world) {
    const GameObject* parent = owner_.parent();
    // World rotation is parent * local, so the parent's inverse goes on the left. The conjugate is
    // the inverse only for unit quaternions.
    localRotation = parent ? parent->transform().rotation().conjugate() * world : world;
}

void Transform::worldPoseBelowParent(Vec3& position, Quat& rotation) const {
    if (!owner_.parent()) {
        position = localPosition;
        rotation = localRotation;
        return;
    }
    const WorldPose p = composedPose(owner_);
    position = p.position;
    rotation = p.rotation;
}

Vec3 Transform::lossyScale() const { return owner_.parent() ? composedPose(owner_).scale : localScale; }

Vec3 Transform::transformPoint(Vec3 local) const {
    const WorldPose p = composedPose(owner_);
    return p.position + p.rotation.rotate(Vec3::scale(p.scale, local));
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const WorldPose p = composedPose(owner_);
    const Vec3 s = p.scale;
    // Undoes transformPoint() in reverse order: position, rotation, then scale. An axis with zero
    // scale cannot be undone and gives 0 instead of infinity or NaN.
    const Vec3 v = p.rotation.conjugate().rotate(world - p.position);
    auto safeDiv = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    return {safeDiv(v.x, s.x), safeDiv(v.y, s.y), safeDiv(v.z, s.z)};
}

GameObject::GameObject(World& world, ObjectId id, std::string name)
    : world_(world), id_(id), name_(std::move(name)), transform_(*this) {}

// Defined here, where Component is a complete type, because destroying the unique_ptrs in
// components_ requires it.
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent())
        if (o->isTemplate_ || o->destroyed_ || o->building_ || !o->activeSelf_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    // Set before the refresh, so that callbacks run inside it already see the new flag.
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
    // The world pose has to be read before reparent(), since it is computed through the old
    // parent.
    const Vec3 pos = transform_.position();
    const Quat rot = transform_.rotation();
    const Vec3 scale = transform_.lossyScale();
    world_.reparent(*this, parent);
    if (worldPositionStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        // Scale is divided by the new parent's: a world scale of 4 under a parent of 2 becomes a
        // local 2. With no parent the divisor is 1.
        const Vec3 ps = parent ? parent->transform().lossyScale() : Vec3{1, 1, 1};
        auto safeDiv = [](float a, float b) { return b == 0 ? 0.f : a / b; };
        transform_.localScale = {safeDiv(scale.x, ps.x), safeDiv(scale.y, ps.y), safeDiv(scale.z, ps.z)};
    }
    world_.refresh(*this);
    world_.engine().scheduler().endInactive(world_);  // an inactive new parent ends them too
}

std::string GameObject::path() const {
    std::size_t length = 0;
    for (const GameObject* o = this; o; o = o->parent()) length += o->name_.size() + 1;
    // Filled from the back to avoid a second buffer. For "a/bc" the lengths add up to 2 + 3,
    // giving four slashes; "bc" then replaces those from index 2 and "a" the one at 0, leaving the
    // separator between.
    std::string out(length - 1, '/');
    for (const GameObject* o = this; o; o = o->parent()) {
        length -= o->name_.size() + 1;
        out.replace(length, o->name_.size(), o->name_);
    }
    return out;
}

// Lets the getComponent() template in the header skip destroyed components while Component is only
// forward-declared there.
bool GameObject::isComponentDestroyed(const Component& c) { return c.destroyed_; }

}  // namespace platform
