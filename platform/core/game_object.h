// Objects of a scene: a name, a tag, a layer, an active flag, a transform, a
// parent and children, and the components that give the object behaviour.
//
// Objects are owned by the World and addressed across frames by ObjectId.
// An object is "active in the hierarchy" when it and all its parents are
// active; only then do its components receive callbacks and its colliders
// take part in physics. Template objects (a scene's "templates") are never
// active: they exist to be copied.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class World;
class GameObject;
class Component;

// What one component type can be cast to, learnt one target type at a time:
// getComponent<T>() asks dynamic_cast once per component type and T, then
// reads the answer (where the T part is, or that there is none) at T's own
// index, so a getComponent over an object costs a load per component.
struct CastCache {
    static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    static constexpr std::ptrdiff_t kUnknown = PTRDIFF_MIN + 1;  // not asked yet
    mutable std::vector<std::ptrdiff_t> offsets;                 // by target index
    // The next target type's index; each T takes one on its first cast.
    static std::size_t newTarget() {
        static std::atomic<std::size_t> next{0};
        return next++;
    }
};

// Local position, rotation and scale relative to the parent; world values are
// derived on request by walking up the parents (at most World::kMaxDepth).
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};

    // Inline for top-level objects (most of a scene, and every dart): their
    // world pose is their local one.
    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    void setRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().toEulerDegrees(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::fromEulerDegrees(degrees)); }
    Vec3 localEulerAngles() const { return localRotation.toEulerDegrees(); }
    void setLocalEulerAngles(Vec3 degrees) { localRotation = Quat::fromEulerDegrees(degrees); }
    Vec3 lossyScale() const;
    // World position and rotation from one walk up the parents: the same
    // numbers as position() and rotation().
    void worldPose(Vec3& position, Quat& rotation) const;

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;

    GameObject& gameObject() const { return owner_; }

private:
    // The same, for an object with a parent link.
    Vec3 positionBelowParent() const;
    void setPositionBelowParent(Vec3 world);
    Quat rotationBelowParent() const;
    void setRotationBelowParent(Quat world);
    void worldPoseBelowParent(Vec3& position, Quat& rotation) const;

    GameObject& owner_;
};

class GameObject {
public:
    GameObject(World& world, ObjectId id, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Enables or disables the object's components right away (onEnable /
    // onDisable run inside this call).
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    GameObject* parent() const;
    // False for a top-level object (parent() is then nothing for certain):
    // its world pose is its local one. A quick test for loops over many objects.
    bool hasParentLink() const { return parent_.valid(); }
    const std::vector<ObjectId>& children() const { return children_; }
    // Direct child by name, active or not.
    GameObject* findChild(std::string_view name) const;
    // Keeps the world pose when worldPositionStays, as an editor does.
    void setParent(GameObject* parent, bool worldPositionStays = true);
    // "root/child/grandchild", for messages.
    std::string path() const;

    ObjectId id() const { return id_; }
    World& world() const { return world_; }
    bool isTemplate() const { return isTemplate_; }
    bool isDestroyed() const { return destroyed_; }

    template <class T>
    T* getComponent() const {
        for (const auto& c : components_)
            if (auto* t = castTo<T>(*c); t && !isComponentDestroyed(*c)) return t;
        return nullptr;
    }
    // dynamic_cast<T*>, answered from the component type's cast cache.
    template <class T>
    static T* castTo(Component& c);
    template <class T>
    T* getComponentInChildren() const;
    template <class T>
    T* addComponent();
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    static bool isComponentDestroyed(const Component& c);
    static const CastCache* castCacheOf(const Component& c);

    World& world_;
    ObjectId id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool isTemplate_ = false;
    bool destroyed_ = false;
    bool building_ = false;
    ObjectId parent_{};
    std::vector<ObjectId> children_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

inline Vec3 Transform::position() const { return owner_.hasParentLink() ? positionBelowParent() : localPosition; }

inline void Transform::setPosition(Vec3 world) {
    if (owner_.hasParentLink()) setPositionBelowParent(world);
    else localPosition = world;
}

inline Quat Transform::rotation() const { return owner_.hasParentLink() ? rotationBelowParent() : localRotation; }

inline void Transform::setRotation(Quat world) {
    if (owner_.hasParentLink()) setRotationBelowParent(world);
    else localRotation = world;
}

inline void Transform::worldPose(Vec3& position, Quat& rotation) const {
    if (owner_.hasParentLink()) return worldPoseBelowParent(position, rotation);
    position = localPosition;
    rotation = localRotation;
}

}  // namespace platform
