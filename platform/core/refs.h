// References from components to objects and components.
//
// A reference is a handle plus the world it lives in. get() answers nothing
// when the target is missing or destroyed; operator-> and require() throw a
// SceneError naming the target instead, so code that (like most game code)
// takes a scene object for granted fails in a logged, contained way.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/scene_error.h"

#include <string>

namespace platform {

class World;
class GameObject;
class Component;

GameObject* resolveObject(const World* world, ObjectId id);
Component* resolveComponent(const World* world, ComponentId id);

class ObjectRef {
public:
    ObjectRef() = default;
    // label names the target in error messages; it must outlive the ref
    // (names interned by the world, or string literals).
    ObjectRef(const World* world, ObjectId id, const char* label = nullptr) : world_(world), id_(id), label_(label) {}
    ObjectRef(GameObject* object);  // NOLINT: a live object converts implicitly

    GameObject* get() const { return resolveObject(world_, id_); }
    GameObject& require() const;
    GameObject* operator->() const { return &require(); }
    GameObject& operator*() const { return require(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return id_ == o.id_ && world_ == o.world_; }

    ObjectId id() const { return id_; }
    const World* world() const { return world_; }
    const char* label() const { return label_; }

private:
    const World* world_ = nullptr;
    ObjectId id_{};
    const char* label_ = nullptr;
};

// A reference to a component of type T (checked when the reference is made).
template <class T>
class CompRef {
public:
    CompRef() = default;
    CompRef(const World* world, ComponentId id, const char* label = nullptr) : world_(world), id_(id), label_(label) {}
    CompRef(T* component);  // NOLINT: defined in component.h

    T* get() const { return static_cast<T*>(resolveComponent(world_, id_)); }
    T& require() const {
        if (T* c = get()) return *c;
        throwSceneError(std::string("missing component ") + (label_ ? label_ : "(unset reference)"));
    }
    T* operator->() const { return &require(); }
    T& operator*() const { return require(); }
    explicit operator bool() const { return get() != nullptr; }

    ComponentId id() const { return id_; }
    const World* world() const { return world_; }
    const char* label() const { return label_; }

private:
    const World* world_ = nullptr;
    ComponentId id_{};
    const char* label_ = nullptr;
};

}  // namespace platform
