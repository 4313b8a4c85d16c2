// The 3D physics the engine asks of a physics library: rigid bodies with one
// box or sphere shape each, triggers, contact reports and ray casts.
//
// What it is not: it knows nothing of objects or components. The engine keeps
// transforms and bodies in step and turns contact reports into callbacks.
//
// Invariants:
// - Time only advances through step(); the engine owns the fixed-step loop and
//   calls step() with the fixed step length, once per fixed step.
// - Forces are continuous: every addForce() between two steps is summed and
//   acts over the next step (velocity change = force / mass x step length).
//   Kinematic and static bodies ignore forces.
// - Drag is applied by the world once per step before the step's forces:
//   v /= (1 + drag x step).
// - contacts() lists the begin / stay / end events of the latest step, sorted
//   by body pair, so that dispatch order is deterministic.
// - A fresh world given the same calls gives bit-identical results.
#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

enum class BodyKind : std::uint8_t { Static, Dynamic, Kinematic };

struct ShapeDesc {
    enum class Kind : std::uint8_t { Box, Sphere };
    Kind kind = Kind::Box;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box, world units (already scaled)
    float radius = 0.5f;                 // sphere, world units (already scaled)
    Vec3 center{};                       // offset from the body origin, body space
};

struct BodyDesc {
    BodyKind kind = BodyKind::Static;
    ShapeDesc shape;
    bool isTrigger = false;  // reports overlaps, no collision response
    int layer = 0;           // 0..31, used by ray-cast masks
    float mass = 1.f;        // dynamic bodies only, > 0
    bool useGravity = true;
    float drag = 0.f;                                // linear drag, 1/s
    bool freezePosition[3] = {false, false, false};  // x, y, z
    bool freezeRotation[3] = {false, false, false};
    bool continuous = false;  // swept collision so a fast body cannot tunnel
    Vec3 position{};
    Quat rotation{};
    std::uint64_t user = 0;  // the engine's id of the owner, echoed in reports
};

using BodyId = std::uint32_t;
inline constexpr BodyId kNoBody = 0xffffffffu;

struct ContactEvent {
    enum class Phase : std::uint8_t { Begin, Stay, End };
    Phase phase = Phase::Begin;
    bool trigger = false;  // at least one of the two is a trigger
    BodyId a = kNoBody, b = kNoBody;
    std::uint64_t userA = 0, userB = 0;
};

struct RayHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    BodyId body = kNoBody;
    std::uint64_t user = 0;
};

struct Pose {
    Vec3 position;
    Quat rotation;
};

class PhysicsWorld {
public:
    virtual ~PhysicsWorld() = default;

    virtual BodyId add(const BodyDesc& desc) = 0;
    // Removing a body drops its contacts without end events.
    virtual void remove(BodyId body) = 0;

    // Switches between dynamic and kinematic (static bodies stay static).
    virtual void setKind(BodyId body, BodyKind kind) = 0;
    virtual BodyKind kind(BodyId body) const = 0;

    // Teleports a dynamic body; moves a kinematic or static one.
    virtual void setPose(BodyId body, const Pose& pose) = 0;
    virtual Pose pose(BodyId body) const = 0;

    // Velocity set through here respects the frozen axes.
    virtual void setVelocity(BodyId body, Vec3 velocity) = 0;
    virtual Vec3 velocity(BodyId body) const = 0;
    virtual void addForce(BodyId body, Vec3 force) = 0;
    virtual void setDrag(BodyId body, float drag) = 0;
    virtual float drag(BodyId body) const = 0;
    virtual void setMass(BodyId body, float mass) = 0;
    virtual void setUseGravity(BodyId body, bool useGravity) = 0;

    virtual void setGravity(Vec3 gravity) = 0;  // default (0, -9.81, 0)
    virtual void step(float seconds) = 0;
    virtual std::span<const ContactEvent> contacts() const = 0;

    // Closest non-trigger body on a layer in layerMask within maxDistance.
    virtual std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                          std::uint32_t layerMask) const = 0;
};

}  // namespace platform
