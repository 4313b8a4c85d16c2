#include "platform/bullet/bullet_physics_world.h"

#include "platform/bullet/bullet_memory.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Bullet keeps manifold points a little before bodies really touch; only
// points this close count as contact.
constexpr btScalar kTouchDistance = 0.001f;
// Boxes thinner than twice Bullet's default margin need a smaller one, or
// their inner core turns inside out.
constexpr btScalar kDefaultMargin = 0.04f;
constexpr btScalar kMinExtent = 0.001f;
constexpr std::size_t kContactReserve = 256;
// A scene load makes a fresh world; bodies added later in play (pooled darts
// coming back) must not grow its lists.
constexpr std::size_t kBodyReserve = 512;
// A body moved through setPose() (a dart flying along a row) gets bounds in
// the broadphase stretched this many half extents ahead of its move: the tree
// is rebuilt around it every few steps instead of every step. Only when the
// box is about to touch it does the pair come a few steps earlier; contacts
// are still found from the shapes themselves.
constexpr btScalar kPosedBoundsLead = 3;

btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

btQuaternion toBt(Quat q) {
    const btQuaternion r(q.x, q.y, q.z, q.w);
    // A zero quaternion would fill the basis with NaN.
    return r.length2() > btScalar(1e-12f) ? r.normalized() : btQuaternion::getIdentity();
}
Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Bullet puts the centre of mass at the body origin, so the body sits at the
// shape centre and poses are converted on the way in and out.
btTransform bodyTransform(const btMatrix3x3& basis, Vec3 position, Vec3 center) {
    return btTransform(basis, toBt(position) + basis * toBt(center));
}
btTransform bodyTransform(const Pose& pose, Vec3 center) {
    return bodyTransform(btMatrix3x3(toBt(pose.rotation)), pose.position, center);
}

// Bit for bit: a rotation that only compares equal (a zero's sign) may give
// a basis with other bits.
// Collision classes as filter bits: one bit per kind and trigger-ness.
int filterClass(BodyKind kind, bool trigger) { return 1 << (static_cast<int>(kind) * 2 + (trigger ? 1 : 0)); }

bool touches(BodyKind a, bool triggerA, BodyKind b, bool triggerB) {
    if (a == BodyKind::Dynamic || b == BodyKind::Dynamic) return true;
    return (a == BodyKind::Kinematic && triggerB) || (b == BodyKind::Kinematic && triggerA);
}

// Derived from touches() so the group/mask test, which Bullet applies both
// ways, always agrees with it.
int filterMask(BodyKind kind, bool trigger) {
    int mask = 0;
    for (const BodyKind other : {BodyKind::Static, BodyKind::Dynamic, BodyKind::Kinematic}) {
        for (const bool otherTrigger : {false, true}) {
            if (touches(kind, trigger, other, otherTrigger)) mask |= filterClass(other, otherTrigger);
        }
    }
    return mask;
}

struct Slot {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
    Vec3 center;
    Vec3 pendingForce;
    // The latest rotation setPose() was given and its basis: bodies moved by
    // game code mostly slide without turning.
    Quat posedRotation;
    btMatrix3x3 posedBasis{toBt(Quat{})};
    // Half size of the shape's bounds at that basis, as Bullet's getAabb
    // adds it to the origin; negative until measured.
    btVector3 posedExtent{-1, -1, -1};
    btVector3 linearFactor{1, 1, 1};
    float mass = 1;
    float drag = 0;
    BodyKind kind = BodyKind::Static;
    bool trigger = false;
    bool useGravity = true;
    std::uint64_t user = 0;
};

// Closest hit that is neither a trigger nor on a layer outside the mask.
struct LayerRayCallback final : btCollisionWorld::ClosestRayResultCallback {
    LayerRayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask)
        : ClosestRayResultCallback(from, to), layerMask(mask) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!object->hasContactResponse()) return false;
        return ((layerMask >> object->getUserIndex()) & 1u) != 0;
    }

    std::uint32_t layerMask;
};

// Bullet's removal cleans the overlapping pairs of a body but not the
// predictive manifolds that a continuous body leaves for the next step (they
// are released only when that step begins), so a body removed between steps
// (a contact handler destroying the box) would still be named by them. The
// world here releases them with the body.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void removeRigidBody(btRigidBody* body) override {
        for (int i = m_predictiveManifolds.size() - 1; i >= 0; --i) {
            btPersistentManifold* manifold = m_predictiveManifolds[i];
            if (manifold->getBody0() != body && manifold->getBody1() != body) continue;
            m_dispatcher1->releaseManifold(manifold);
            // Keeps the order of the rest: the release at the next step goes
            // through them in the same order as it would have.
            for (int j = i; j + 1 < m_predictiveManifolds.size(); ++j)
                m_predictiveManifolds[j] = m_predictiveManifolds[j + 1];
            m_predictiveManifolds.pop_back();
        }
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }
};

BulletStepProbe g_stepProbe = nullptr;
bool g_poseShortcut = true;

// Bullet's default pools hold 4096 contact manifolds and as many collision
// algorithms (4.4 MB a world). A shaft's bodies touch a handful of others at
// a time; more than this come from Bullet's heap (bullet_memory.h), whose
// free lists keep them for the next time.
constexpr int kPoolEntries = 128;

btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kPoolEntries;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kPoolEntries;
    return info;
}

// Bullet's broadphase keeps its moving proxies in stage lists (doubly linked
// through links[]); these are its own list operations, step for step.
void unlinkProxy(btDbvtProxy* proxy, btDbvtProxy*& list) {
    if (proxy->links[0]) proxy->links[0]->links[1] = proxy->links[1];
    else list = proxy->links[1];
    if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
}
void linkProxy(btDbvtProxy* proxy, btDbvtProxy*& list) {
    proxy->links[0] = nullptr;
    proxy->links[1] = list;
    if (list) list->links[0] = proxy;
    list = proxy;
}

std::uint64_t pairKey(BodyId a, BodyId b) {
    const BodyId lo = std::min(a, b), hi = std::max(a, b);
    return (std::uint64_t{lo} << 32) | hi;
}

}  // namespace

struct BulletPhysicsWorld::Impl {
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btVector3 gravity{0, -9.81f, 0};
    const btScalar stepPrediction = broadphase.getVelocityPrediction();

    std::vector<Slot> slots;
    std::vector<BodyId> dynamicSlots;  // in the order they became dynamic
    std::vector<BodyId> freeSlots;
    // Freed during the current step's dispatch; reused only after the next
    // step so the latest events never name a different body.
    std::vector<BodyId> retiredSlots;

    std::vector<std::uint64_t> touching;  // this step, sorted
    std::vector<std::uint64_t> previous;  // last step, sorted
    std::vector<ContactEvent> events;

    Impl() {
        world.setGravity(gravity);
        // Bullet would recompute every static body's bounds each step; a
        // static body here moves only through setPose(), which updates them.
        world.setForceUpdateAllAabbs(false);
        slots.reserve(kBodyReserve);
        dynamicSlots.reserve(kBodyReserve);
        freeSlots.reserve(kBodyReserve);
        retiredSlots.reserve(kBodyReserve);
        touching.reserve(kContactReserve);
        previous.reserve(kContactReserve);
        events.reserve(kContactReserve * 2);
    }

    ~Impl() {
        for (auto& slot : slots) {
            if (slot.body) world.removeRigidBody(slot.body.get());
        }
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Slot* find(BodyId id) { return id < slots.size() && slots[id].body ? &slots[id] : nullptr; }
    const Slot* find(BodyId id) const { return id < slots.size() && slots[id].body ? &slots[id] : nullptr; }

    void addToWorld(Slot& slot) {
        world.addRigidBody(slot.body.get(), filterClass(slot.kind, slot.trigger), filterMask(slot.kind, slot.trigger));
    }

    void applyMass(Slot& slot) {
        btVector3 inertia(0, 0, 0);
        slot.shape->calculateLocalInertia(slot.mass, inertia);
        slot.body->setMassProps(slot.mass, inertia);
    }

    // Flags, mass and activation for the slot's kind. The body must be out of
    // the world: Bullet sorts bodies into static and moving lists on add.
    void applyKind(Slot& slot) {
        btRigidBody& body = *slot.body;
        const int flags =
            body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (slot.kind == BodyKind::Dynamic) {
            body.setCollisionFlags(flags);
            applyMass(slot);
        } else {
            body.setCollisionFlags(flags |
                                   (slot.kind == BodyKind::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : 0));
            body.setMassProps(0, btVector3(0, 0, 0));
        }
        body.updateInertiaTensor();
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.clearForces();
        // A kinematic body's step velocity is measured from here.
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
        body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
        // Sleeping bodies ignore forces and wake up in an order that depends
        // on the scene; determinism matters more here than sleep.
        if (slot.kind != BodyKind::Static) body.forceActivationState(DISABLE_DEACTIVATION);
    }

    void applyGravity(Slot& slot) {
        btRigidBody& body = *slot.body;
        if (slot.useGravity) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(gravity);
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
    }

    // A static or kinematic body moved by game code: what updateSingleAabb()
    // and the broadphase's setAabb() would do, when the new bounds stay
    // inside the volume its tree leaf already has (the common case: a dart
    // moves a small part of its stretched bounds each step). Then the tree,
    // the pairs and the leaf stay as they are and only the proxy's bounds and
    // its place in the stage lists change, in the same order as Bullet's own
    // code would change them. False when the full update is needed.
    bool moveWithinLeaf(Slot& slot, const btVector3& origin) {
        btRigidBody& body = *slot.body;
        auto* proxy = static_cast<btDbvtProxy*>(body.getBroadphaseHandle());
        if (!proxy || proxy->stage == btDbvtBroadphase::STAGECOUNT || !body.isStaticOrKinematicObject()) return false;
        // A box's or a sphere's bounds are its origin plus a fixed extent, to
        // the bit; other shapes' getAabb rounds differently with the origin.
        const int type = slot.shape->getShapeType();
        if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE) return false;
        if (slot.posedExtent.x() < 0) {
            btVector3 lo, hi;
            slot.shape->getAabb(btTransform(slot.posedBasis, btVector3(0, 0, 0)), lo, hi);
            slot.posedExtent = hi;
        }
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        btVector3 lo = origin - slot.posedExtent;
        btVector3 hi = origin + slot.posedExtent;
        lo -= threshold;
        hi += threshold;
        if (!body.isStaticObject() && !((hi - lo).length2() < btScalar(1e12))) return false;
        if (!proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) return false;
        ++broadphase.m_updates_call;
        unlinkProxy(proxy, broadphase.m_stageRoots[proxy->stage]);
        proxy->m_aabbMin = lo;
        proxy->m_aabbMax = hi;
        proxy->stage = broadphase.m_stageCurrent;
        linkProxy(proxy, broadphase.m_stageRoots[broadphase.m_stageCurrent]);
        return true;
    }

    ContactEvent event(std::uint64_t key, ContactEvent::Phase phase) const {
        ContactEvent e;
        e.phase = phase;
        e.a = static_cast<BodyId>(key >> 32);
        e.b = static_cast<BodyId>(key & 0xffffffffu);
        const Slot& a = slots[e.a];
        const Slot& b = slots[e.b];
        e.trigger = a.trigger || b.trigger;
        e.userA = a.user;
        e.userB = b.user;
        return e;
    }

    // Bullet keeps a manifold point until it drifts sideways or separates
    // along its normal. A body passing through a trigger moves deeper along
    // the old normals, so stale points would report overlap long after it
    // left. Trigger pairs need no history (nothing is solved), so each step
    // starts them from the fresh narrowphase result.
    void forgetTriggerPoints() {
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
            if (!manifold->getBody0()->hasContactResponse() || !manifold->getBody1()->hasContactResponse()) {
                manifold->clearManifold();
            }
        }
    }

    void collectContacts() {
        touching.clear();
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
            bool touch = false;
            for (int p = 0; p < manifold->getNumContacts() && !touch; ++p) {
                touch = manifold->getContactPoint(p).getDistance() <= kTouchDistance;
            }
            if (!touch) continue;
            touching.push_back(pairKey(static_cast<BodyId>(manifold->getBody0()->getUserIndex2()),
                                       static_cast<BodyId>(manifold->getBody1()->getUserIndex2())));
        }
        std::sort(touching.begin(), touching.end());
        touching.erase(std::unique(touching.begin(), touching.end()), touching.end());

        events.clear();
        std::size_t i = 0, j = 0;
        while (i < touching.size() || j < previous.size()) {
            if (j == previous.size() || (i < touching.size() && touching[i] < previous[j])) {
                events.push_back(event(touching[i++], ContactEvent::Phase::Begin));
            } else if (i == touching.size() || previous[j] < touching[i]) {
                events.push_back(event(previous[j++], ContactEvent::Phase::End));
            } else {
                events.push_back(event(touching[i], ContactEvent::Phase::Stay));
                ++i;
                ++j;
            }
        }
        std::swap(touching, previous);
    }
};

BulletPhysicsWorld::BulletPhysicsWorld() : impl_((installBulletMemory(), std::make_unique<Impl>())) {}
BulletPhysicsWorld::~BulletPhysicsWorld() = default;

BodyId BulletPhysicsWorld::add(const BodyDesc& desc) {
    Impl& w = *impl_;
    BodyId id;
    if (!w.freeSlots.empty()) {
        id = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        id = static_cast<BodyId>(w.slots.size());
        w.slots.emplace_back();
        // Room for every body in the id lists too, so that taking bodies out
        // and putting them back never grows them.
        if (w.freeSlots.capacity() < w.slots.capacity()) {
            w.freeSlots.reserve(w.slots.capacity());
            w.retiredSlots.reserve(w.slots.capacity());
            w.dynamicSlots.reserve(w.slots.capacity());
        }
    }
    Slot& slot = w.slots[id];
    slot.kind = desc.kind;
    slot.trigger = desc.isTrigger;
    slot.useGravity = desc.useGravity;
    slot.mass = desc.mass > 0 ? desc.mass : 1.f;
    slot.drag = std::max(desc.drag, 0.f);
    slot.user = desc.user;
    slot.center = desc.shape.center;
    slot.pendingForce = {};

    btScalar innerRadius;
    if (desc.shape.kind == ShapeDesc::Kind::Box) {
        const btVector3 half(std::max(desc.shape.halfExtents.x, kMinExtent),
                             std::max(desc.shape.halfExtents.y, kMinExtent),
                             std::max(desc.shape.halfExtents.z, kMinExtent));
        innerRadius = half[half.minAxis()];
        auto box = std::make_unique<btBoxShape>(half);
        box->setMargin(std::min(kDefaultMargin, innerRadius * 0.5f));
        slot.shape = std::move(box);
    } else {
        innerRadius = std::max(desc.shape.radius, kMinExtent);
        slot.shape = std::make_unique<btSphereShape>(innerRadius);
    }

    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, slot.shape.get(), btVector3(0, 0, 0));
    info.m_startWorldTransform = bodyTransform({desc.position, desc.rotation}, slot.center);
    info.m_linearDamping = 0;  // drag is ours
    info.m_angularDamping = 0;
    slot.body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *slot.body;

    body.setUserIndex(std::clamp(desc.layer, 0, 31));
    body.setUserIndex2(static_cast<int>(id));
    slot.linearFactor = btVector3(desc.freezePosition[0] ? 0.f : 1.f, desc.freezePosition[1] ? 0.f : 1.f,
                                  desc.freezePosition[2] ? 0.f : 1.f);
    body.setLinearFactor(slot.linearFactor);
    body.setAngularFactor(btVector3(desc.freezeRotation[0] ? 0.f : 1.f, desc.freezeRotation[1] ? 0.f : 1.f,
                                    desc.freezeRotation[2] ? 0.f : 1.f));
    if (desc.isTrigger) {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    if (desc.continuous) {
        // Sweep once the body moves more than its inner radius in a step, with
        // a sphere that fits inside the shape.
        body.setCcdMotionThreshold(innerRadius);
        body.setCcdSweptSphereRadius(innerRadius);
    }

    w.applyKind(slot);
    w.applyGravity(slot);
    w.addToWorld(slot);
    if (slot.kind == BodyKind::Dynamic) w.dynamicSlots.push_back(id);
    return id;
}

void BulletPhysicsWorld::remove(BodyId id) {
    Impl& w = *impl_;
    Slot* slot = w.find(id);
    if (!slot) return;
    w.world.removeRigidBody(slot->body.get());
    if (slot->kind == BodyKind::Dynamic) std::erase(w.dynamicSlots, id);
    slot->body.reset();  // before the shape it points to
    *slot = Slot{};
    w.retiredSlots.push_back(id);
    std::erase_if(w.previous, [id](std::uint64_t key) {
        return static_cast<BodyId>(key >> 32) == id || static_cast<BodyId>(key & 0xffffffffu) == id;
    });
}

void BulletPhysicsWorld::setKind(BodyId id, BodyKind kind) {
    Impl& w = *impl_;
    Slot* slot = w.find(id);
    if (!slot || slot->kind == kind || slot->kind == BodyKind::Static || kind == BodyKind::Static) return;
    // Changing flags in place leaves Bullet's lists stale (a former kinematic
    // body would never move), so the body goes out and comes back in.
    w.world.removeRigidBody(slot->body.get());
    if (kind == BodyKind::Dynamic) w.dynamicSlots.push_back(id);
    else std::erase(w.dynamicSlots, id);
    slot->kind = kind;
    slot->pendingForce = {};
    w.applyKind(*slot);
    w.applyGravity(*slot);
    w.addToWorld(*slot);
}

BodyKind BulletPhysicsWorld::kind(BodyId id) const {
    const Slot* slot = impl_->find(id);
    return slot ? slot->kind : BodyKind::Static;
}

void BulletPhysicsWorld::setPose(BodyId id, const Pose& pose) {
    Impl& w = *impl_;
    Slot* slot = w.find(id);
    if (!slot) return;
    btRigidBody& body = *slot->body;
    if (!sameBits(pose.rotation, slot->posedRotation)) {
        slot->posedRotation = pose.rotation;
        slot->posedBasis.setRotation(toBt(pose.rotation));
        slot->posedExtent = btVector3(-1, -1, -1);
    }
    const btTransform t = bodyTransform(slot->posedBasis, pose.position, slot->center);
    body.setWorldTransform(t);
    // A kinematic body keeps its last stepped transform as the interpolation
    // one: the next step derives its velocity from the move.
    if (slot->kind != BodyKind::Kinematic) body.setInterpolationWorldTransform(t);
    if (g_poseShortcut && w.moveWithinLeaf(*slot, t.getOrigin())) return;
    // Bullet's own steps keep their bounds as they are.
    w.broadphase.setVelocityPrediction(kPosedBoundsLead);
    w.world.updateSingleAabb(&body);
    w.broadphase.setVelocityPrediction(w.stepPrediction);
}

Pose BulletPhysicsWorld::pose(BodyId id) const {
    const Slot* slot = impl_->find(id);
    if (!slot) return {};
    const btTransform& t = slot->body->getWorldTransform();
    return {fromBt(t.getOrigin() - t.getBasis() * toBt(slot->center)), fromBt(t.getRotation())};
}

void BulletPhysicsWorld::setVelocity(BodyId id, Vec3 velocity) {
    Slot* slot = impl_->find(id);
    if (!slot || slot->kind != BodyKind::Dynamic) return;
    // Bullet applies the linear factor to forces and impulses, not here.
    slot->body->setLinearVelocity(toBt(velocity) * slot->linearFactor);
}

Vec3 BulletPhysicsWorld::velocity(BodyId id) const {
    const Slot* slot = impl_->find(id);
    return slot ? fromBt(slot->body->getLinearVelocity()) : Vec3{};
}

void BulletPhysicsWorld::addForce(BodyId id, Vec3 force) {
    Slot* slot = impl_->find(id);
    if (!slot || slot->kind != BodyKind::Dynamic) return;
    slot->pendingForce += force;
}

void BulletPhysicsWorld::setDrag(BodyId id, float drag) {
    Slot* slot = impl_->find(id);
    if (slot) slot->drag = std::max(drag, 0.f);
}

float BulletPhysicsWorld::drag(BodyId id) const {
    const Slot* slot = impl_->find(id);
    return slot ? slot->drag : 0.f;
}

void BulletPhysicsWorld::setMass(BodyId id, float mass) {
    Slot* slot = impl_->find(id);
    if (!slot || !(mass > 0) || !std::isfinite(mass)) return;
    slot->mass = mass;
    if (slot->kind != BodyKind::Dynamic) return;  // used when it turns dynamic
    impl_->applyMass(*slot);
    slot->body->updateInertiaTensor();
}

void BulletPhysicsWorld::setUseGravity(BodyId id, bool useGravity) {
    Slot* slot = impl_->find(id);
    if (!slot) return;
    slot->useGravity = useGravity;
    impl_->applyGravity(*slot);
}

void BulletPhysicsWorld::setGravity(Vec3 gravity) {
    impl_->gravity = toBt(gravity);
    // Reaches the moving bodies that use gravity; kinematic ones get it when
    // they turn dynamic (applyGravity on the switch).
    impl_->world.setGravity(impl_->gravity);
}

void BulletPhysicsWorld::step(float seconds) {
    if (!(seconds > 0)) return;
    Impl& w = *impl_;
    w.freeSlots.insert(w.freeSlots.end(), w.retiredSlots.begin(), w.retiredSlots.end());
    w.retiredSlots.clear();

    // Each body on its own, so the order of the list does not matter.
    for (const BodyId id : w.dynamicSlots) {
        Slot& slot = w.slots[id];
        btRigidBody& body = *slot.body;
        if (slot.drag > 0) body.setLinearVelocity(body.getLinearVelocity() / (1.f + slot.drag * seconds));
        // Bullet clears its own forces inside every step, so forces wait here.
        if (slot.pendingForce != Vec3{}) {
            body.applyCentralForce(toBt(slot.pendingForce));
            slot.pendingForce = {};
        }
    }
    w.forgetTriggerPoints();
    // maxSubSteps 0: exactly one step of this length, no interpolation clock.
    if (g_stepProbe) g_stepProbe(false);
    w.world.stepSimulation(seconds, 0);
    if (g_stepProbe) g_stepProbe(true);
    w.collectContacts();
}

std::span<const ContactEvent> BulletPhysicsWorld::contacts() const { return impl_->events; }

std::optional<RayHit> BulletPhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                                  std::uint32_t layerMask) const {
    const Vec3 dir = direction.normalized();
    if (dir == Vec3{} || !(maxDistance > 0)) return std::nullopt;
    const btVector3 from = toBt(origin);
    const btVector3 to = from + toBt(dir) * maxDistance;
    LayerRayCallback callback(from, to, layerMask);
    impl_->world.rayTest(from, to, callback);
    if (!callback.hasHit()) return std::nullopt;

    const auto id = static_cast<BodyId>(callback.m_collisionObject->getUserIndex2());
    RayHit hit;
    hit.point = fromBt(callback.m_hitPointWorld);
    hit.normal = fromBt(callback.m_hitNormalWorld).normalized();
    hit.distance = callback.m_closestHitFraction * maxDistance;
    hit.body = id;
    hit.user = impl_->slots[id].user;
    return hit;
}

std::unique_ptr<PhysicsWorld> makeBulletPhysicsWorld() { return std::make_unique<BulletPhysicsWorld>(); }

void setBulletStepProbe(BulletStepProbe probe) { g_stepProbe = probe; }

void setBulletPoseShortcut(bool on) { g_poseShortcut = on; }

}  // namespace platform
