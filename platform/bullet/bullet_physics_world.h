// PhysicsWorld on top of Bullet (discrete dynamics world, one rigid body per
// body id).
//
// Bullet stays out of this header so that code linking the adapter never sees
// its (noisy) headers.
//
// Choices worth knowing when reading the engine against it:
// - Forces, drag and contact events are ours, not Bullet's: Bullet clears its
//   forces inside every step and keeps contact points that are not touching
//   yet, neither of which fits the engine's rules.
// - Who touches whom: dynamic bodies touch everything; kinematic bodies touch
//   dynamic bodies and triggers; static solids touch dynamic bodies only;
//   triggers report dynamic and kinematic bodies. Static never meets static.
// - A kinematic body moved by setPose() gets the velocity of that move during
//   the next step, so it pushes dynamic bodies instead of just overlapping them.
// - setVelocity() and addForce() act on dynamic bodies only. A switch between
//   dynamic and kinematic starts the body at rest with no pending force.
// - Calls with an id that is not (or no longer) a body do nothing, and the
//   getters return defaults.
#pragma once

#include "platform/core/physics_world.h"

#include <memory>

namespace platform {

class BulletPhysicsWorld final : public PhysicsWorld {
public:
    BulletPhysicsWorld();
    ~BulletPhysicsWorld() override;
    BulletPhysicsWorld(const BulletPhysicsWorld&) = delete;
    BulletPhysicsWorld& operator=(const BulletPhysicsWorld&) = delete;

    BodyId add(const BodyDesc& desc) override;
    void remove(BodyId body) override;

    void setKind(BodyId body, BodyKind kind) override;
    BodyKind kind(BodyId body) const override;

    void setPose(BodyId body, const Pose& pose) override;
    Pose pose(BodyId body) const override;

    void setVelocity(BodyId body, Vec3 velocity) override;
    Vec3 velocity(BodyId body) const override;
    void addForce(BodyId body, Vec3 force) override;
    void setDrag(BodyId body, float drag) override;
    float drag(BodyId body) const override;
    void setMass(BodyId body, float mass) override;
    void setUseGravity(BodyId body, bool useGravity) override;

    void setGravity(Vec3 gravity) override;
    void step(float seconds) override;
    std::span<const ContactEvent> contacts() const override;

    std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                  std::uint32_t layerMask) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<PhysicsWorld> makeBulletPhysicsWorld();

// Called right before (false) and right after (true) Bullet's own
// stepSimulation, in every step of every world: the benchmarks weigh the
// engine's frame against it. None by default.
using BulletStepProbe = void (*)(bool after);
void setBulletStepProbe(BulletStepProbe probe);

// Whether setPose() of a static or kinematic body that stays inside its
// broadphase volume updates Bullet's bookkeeping itself (on by default)
// rather than through Bullet's general bounds update; both give the same
// state to the bit. Off only to check that they do.
void setBulletPoseShortcut(bool on);

}  // namespace platform
