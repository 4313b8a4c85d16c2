// Keeps the scene's colliders and the physics world in step: adds and removes
// bodies as colliders go live and stop, runs one fixed step (push moved
// transforms, simulate, pull dynamic bodies back, dispatch contacts), and
// answers ray casts in terms of colliders.
#pragma once

#include "platform/core/field_types.h"
#include "platform/core/handle.h"
#include "platform/core/physics_world.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class World;
class Collider;
class GameObject;

using PhysicsFactory = std::function<std::unique_ptr<PhysicsWorld>()>;

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
};

class PhysicsScene {
public:
    PhysicsScene(World& world, PhysicsFactory factory);
    ~PhysicsScene();

    // A fresh physics world (one per scene load keeps runs repeatable);
    // colliders that are still live (on surviving objects) are added again.
    void reset();
    void add(Collider& collider);
    void remove(Collider& collider);
    void step(float seconds);

    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) const;
    // Whoever reaches the world may change it: it is then made anew at the next reset().
    PhysicsWorld& world() {
        used_ = true;
        return *physics_;
    }
    std::size_t bodyCount() const { return colliders_.size(); }

private:
    // A collider with a body, in the order the bodies were added. The
    // collider is live while it is listed: it leaves the list when it stops
    // (onDisable), which the world runs before it frees any component.
    struct Entry {
        Collider* collider;
        GameObject* object;
        Pose synced;  // the world pose the body was last given or gave
        BodyId body;
        bool moving;     // added dynamic or kinematic (static bodies stay static)
        bool syncedNaN;  // synced holds a NaN, which equals nothing, itself included
    };

    Collider* colliderOf(std::uint64_t user) const;
    void dispatch(const ContactEvent& e);

    World& world_;
    PhysicsFactory factory_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::vector<Entry> colliders_;
    std::vector<ContactEvent> events_;
    bool used_ = false;  // a body was added or a step run since the world was made
};

}  // namespace platform
