#include "platform/core/physics_scene.h"

#include "platform/core/physics_components.h"
#include "platform/core/world.h"

#include <algorithm>

namespace platform {

namespace {
// Bodies that come and go in play (pooled darts) never grow the lists.
constexpr std::size_t kReserveColliders = 512;
bool hasNaN(const Pose& p);
}  // namespace

PhysicsScene::PhysicsScene(World& world, PhysicsFactory factory)
    : world_(world), factory_(std::move(factory)), physics_(factory_()) {
    colliders_.reserve(kReserveColliders);
    events_.reserve(256);
}

PhysicsScene::~PhysicsScene() = default;

void PhysicsScene::reset() {
    if (!used_) return;  // still as fresh as a new one (the first scene load)
    used_ = false;
    // The old world goes first, so two are never alive at once.
    physics_.reset();
    physics_ = factory_();
    const std::vector<Entry> live = std::move(colliders_);
    colliders_.clear();
    colliders_.reserve(kReserveColliders);  // the moved-from list has none left
    for (const Entry& e : live) {
        e.collider->body_ = kNoBody;
        add(*e.collider);
    }
}

void PhysicsScene::add(Collider& collider) {
    if (collider.body_ != kNoBody) return;
    used_ = true;
    const Transform& t = collider.transform();
    BodyDesc desc;
    desc.shape = collider.shape(t.lossyScale());
    desc.isTrigger = collider.isTrigger;
    desc.layer = collider.gameObject().layer();
    desc.position = t.position();
    desc.rotation = t.rotation();
    desc.user = collider.id().pack();
    if (const Rigidbody* rb = collider.attachedRigidbody()) {
        desc.kind = rb->isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
        desc.mass = rb->mass;
        desc.drag = rb->drag;
        desc.useGravity = rb->useGravity;
        desc.freezePosition[0] = rb->freezePositionX;
        desc.freezePosition[1] = rb->freezePositionY;
        desc.freezePosition[2] = rb->freezePositionZ;
        desc.freezeRotation[0] = rb->freezeRotationX;
        desc.freezeRotation[1] = rb->freezeRotationY;
        desc.freezeRotation[2] = rb->freezeRotationZ;
        desc.continuous = rb->continuous;
    }
    collider.body_ = physics_->add(desc);
    colliders_.push_back({&collider,
                          &collider.gameObject(),
                          {desc.position, desc.rotation},
                          collider.body_,
                          desc.kind != BodyKind::Static,
                          hasNaN({desc.position, desc.rotation})});
}

void PhysicsScene::remove(Collider& collider) {
    if (collider.body_ == kNoBody) return;
    physics_->remove(collider.body_);
    collider.body_ = kNoBody;
    std::erase_if(colliders_, [&](const Entry& e) { return e.collider == &collider; });
}

namespace {
// The same answer as comparing each part with == (a zero equals its
// negative, NaN equals nothing). Every still collider is asked this every
// step, so the bits are compared first: equal bits are equal values unless
// one is NaN, which the entry knows of its synced pose.
bool samePose(const Vec3& position, const Quat& rotation, const Pose& synced, bool syncedNaN) {
    if (sameBits(position, synced.position) && sameBits(rotation, synced.rotation)) return !syncedNaN;
    const Vec3& a = synced.position;
    const Quat& b = synced.rotation;
    return position.x == a.x && position.y == a.y && position.z == a.z && rotation.x == b.x && rotation.y == b.y &&
           rotation.z == b.z && rotation.w == b.w;
}

bool hasNaN(const Pose& p) {
    const Vec3& v = p.position;
    const Quat& q = p.rotation;
    return ((v.x != v.x) | (v.y != v.y) | (v.z != v.z) | (q.x != q.x) | (q.y != q.y) | (q.z != q.z) | (q.w != q.w)) !=
           0;
}
}  // namespace

Collider* PhysicsScene::colliderOf(std::uint64_t user) const {
    return static_cast<Collider*>(world_.component(ComponentId::unpack(user)));
}

void PhysicsScene::step(float seconds) {
    used_ = true;
    // Transforms moved by game code since the last step go to their bodies.
    // Most colliders are top-level and still: their local pose is their world one.
    for (Entry& e : colliders_) {
        const Transform& t = e.object->transform();
        // Compared where they are kept: a top-level object's local pose is its world one.
        Pose below;
        const bool top = !e.object->hasParentLink();
        if (!top) t.worldPose(below.position, below.rotation);
        const Vec3& position = top ? t.localPosition : below.position;
        const Quat& rotation = top ? t.localRotation : below.rotation;
        if (samePose(position, rotation, e.synced, e.syncedNaN)) continue;
        const Pose now{position, rotation};
        physics_->setPose(e.body, now);
        e.synced = now;
        e.syncedNaN = hasNaN(now);
    }
    physics_->step(seconds);
    for (Entry& e : colliders_) {
        if (!e.moving || physics_->kind(e.body) != BodyKind::Dynamic) continue;
        const Pose p = physics_->pose(e.body);
        Transform& t = e.object->transform();
        t.setPosition(p.position);
        t.setRotation(p.rotation);
        t.worldPose(e.synced.position, e.synced.rotation);
        e.syncedNaN = hasNaN(e.synced);
    }
    // Copied: handlers may remove bodies, which changes the world's own list.
    const auto reported = physics_->contacts();
    events_.assign(reported.begin(), reported.end());
    // Trigger reports of a step go before its solid contacts: a box that
    // reaches the end point and brushes a wall in the same step has finished.
    for (const ContactEvent& e : events_)
        if (e.trigger) dispatch(e);
    for (const ContactEvent& e : events_)
        if (!e.trigger) dispatch(e);
}

void PhysicsScene::dispatch(const ContactEvent& e) {
    Collider* a = colliderOf(e.userA);
    Collider* b = colliderOf(e.userB);
    if (!a || !b) return;
    auto send = [&](Collider& self, Collider& other) {
        GameObject& o = self.gameObject();
        for (std::size_t i = 0; i < o.components().size(); ++i) {
            Component& c = *o.components()[i];
            if (!c.isLive()) continue;
            if (e.trigger) {
                switch (e.phase) {
                    case ContactEvent::Phase::Begin:
                        world_.guarded(c, "onTriggerEnter", [&] { c.onTriggerEnter(other); });
                        break;
                    case ContactEvent::Phase::Stay:
                        world_.guarded(c, "onTriggerStay", [&] { c.onTriggerStay(other); });
                        break;
                    case ContactEvent::Phase::End:
                        world_.guarded(c, "onTriggerExit", [&] { c.onTriggerExit(other); });
                        break;
                }
            } else {
                const Collision hit{&other};
                switch (e.phase) {
                    case ContactEvent::Phase::Begin:
                        world_.guarded(c, "onCollisionEnter", [&] { c.onCollisionEnter(hit); });
                        break;
                    case ContactEvent::Phase::Stay:
                        world_.guarded(c, "onCollisionStay", [&] { c.onCollisionStay(hit); });
                        break;
                    case ContactEvent::Phase::End:
                        world_.guarded(c, "onCollisionExit", [&] { c.onCollisionExit(hit); });
                        break;
                }
            }
        }
    };
    // Each side that is still live hears of the contact, even when the first
    // side's handler destroyed the other (a coin removing itself as the box
    // counts it): the other collider stays valid until the end of the frame.
    send(*a, *b);
    send(*b, *a);
}

std::optional<RaycastHit> PhysicsScene::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) const {
    const auto hit = physics_->raycast(origin, direction, maxDistance, mask.bits);
    if (!hit) return std::nullopt;
    Collider* c = colliderOf(hit->user);
    if (!c) return std::nullopt;
    return RaycastHit{hit->point, hit->normal, hit->distance, c};
}

}  // namespace platform
