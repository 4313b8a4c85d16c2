// Physics as components: a Rigidbody makes its object's collider dynamic or
// kinematic; a collider alone is static. One collider per object.
//
// Units: mass in mass units, drag in 1/s, forces in mass x units/s^2,
// positions in world units. Forces are continuous: every addForce() between
// two physics steps is summed and acts over the next step.
#pragma once

#include "platform/core/component.h"
#include "platform/core/physics_world.h"

namespace platform {

class Rigidbody;

class Collider : public Component {
public:
    // Scene fields of every collider, read by colliderFields() below.
    bool isTrigger = false;
    Vec3 center{};  // offset of the shape in the object's space

    void onEnable() override;
    void onDisable() override;

    BodyId body() const { return body_; }
    Rigidbody* attachedRigidbody() const;
    // The shape with the object's scale applied.
    virtual ShapeDesc shape(Vec3 lossyScale) const = 0;

protected:
    template <class V>
    void colliderFields(V& v) {
        v("isTrigger", isTrigger);
        v("center", center);
    }

private:
    friend class PhysicsScene;
    BodyId body_ = kNoBody;
};

class BoxCollider : public Collider {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    Vec3 size{1, 1, 1};

    ShapeDesc shape(Vec3 lossyScale) const override;
    template <class V>
    void fields(V& v) {
        colliderFields(v);
        v("size", size);
    }
};

class SphereCollider : public Collider {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float radius = 0.5f;

    ShapeDesc shape(Vec3 lossyScale) const override;
    template <class V>
    void fields(V& v) {
        colliderFields(v);
        v("radius", radius);
    }
};

class Rigidbody : public Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float mass = 1;
    float drag = 0;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    bool continuous = false;  // swept collision for fast bodies

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    void addForce(Vec3 force);
    bool kinematic() const { return isKinematic; }
    void setKinematic(bool kinematic);
    float linearDrag() const;
    void setLinearDrag(float d);

    template <class V>
    void fields(V& v) {
        v("mass", mass);
        v("drag", drag);
        v("useGravity", useGravity);
        v("isKinematic", isKinematic);
        v("freezePositionX", freezePositionX);
        v("freezePositionY", freezePositionY);
        v("freezePositionZ", freezePositionZ);
        v("freezeRotationX", freezeRotationX);
        v("freezeRotationY", freezeRotationY);
        v("freezeRotationZ", freezeRotationZ);
        v("continuous", continuous);
    }

private:
    BodyId body() const;

    // The object's collider when last looked up: forces and velocities are
    // set every frame, and a walk over the object's components each time
    // would cost more than the call itself.
    mutable ComponentId collider_{};
};

}  // namespace platform
