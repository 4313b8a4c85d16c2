// Components: the behaviour of objects, called by the engine at fixed moments.
//
// THE FRAME ORDER (Engine::frame keeps it; tests/engine_frame_order_test.cpp checks it)
//
//   0. time      frame times are set; the frame number goes to the log
//   1. messages  what Java sent to named objects since the last frame is
//                delivered, in order, as calls by name (a stand-in runtime
//                is ticked first, so it can answer on time)
//   2. start     start() of every component that became live since the last
//                frame (objects loaded or copied during a frame start in the
//                next one)
//   3. physics   for each due fixed step (scaled time / fixed step length):
//                  moved transforms are pushed to their bodies, summed forces
//                  applied, one step simulated, dynamic bodies pulled back to
//                  their transforms, then contacts dispatched on both
//                  objects: first the step's onTriggerEnter/Stay/Exit, then
//                  its onCollisionEnter/Stay/Exit, each in body-pair order
//   4. input     queued device events applied: pointer and key states of this
//                frame, "pointer over interface", button clicks, the slider
//                under a held pointer
//   5. update    update() of live, started components, in creation order
//   6. delayed   delayed calls by name and delayed destroys that are due on
//                scaled time, in due order; then timed routines whose wait
//                (scaled or real time) is over; then scale tweens advance
//   7. late      lateUpdate()
//   8. gui       onGUI(), the immediate-mode pass
//   9. end       destroyed objects are torn down (onDestroy), the settings
//                store commits the frame's writes, the scene fade advances on
//                real time (a fully covered screen requests its scene), and a
//                requested scene load happens: old objects go, the new
//                scene's objects are created (awake, onEnable), then
//                onSceneLoaded() on every live component, and the store
//                commits what the load wrote
//
// Creation: awake() runs once, when the object is first active in the
// hierarchy; onEnable()/onDisable() run whenever the component starts or stops
// being live (enabled, on an active object, not destroyed). Teardown runs in
// reverse: onDisable(), then onDestroy() at the end of the frame.
//
// Only types that override update / lateUpdate / onGUI are walked in those
// passes. A callback that throws (a SceneError for a missing object, say) is
// logged with its component and object, and the frame goes on.
//
// Scene-settable fields and callable methods are listed once per type:
//     template <class V> void fields(V& v)  { v("mass", mass); ... }
//     template <class V> void methods(V& v) { v("playerdead", &Box::playerdead); }
// Those lists drive scene loading, copying, delayed calls, button clicks and
// messages by name, so the names cannot drift apart.
#pragma once

#include "platform/core/game_object.h"
#include "platform/core/handle.h"
#include "platform/core/refs.h"

#include <string_view>
#include <type_traits>

namespace platform {

class Engine;
class Collider;
struct ComponentType;
class Routine;

struct Collision {
    Collider* collider = nullptr;  // the other object's collider
    GameObject& gameObject() const;
    bool compareTag(std::string_view tag) const;
};

class Component {
public:
    virtual ~Component() = default;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    World& world() const { return object_->world(); }
    Engine& engine() const;
    ComponentId id() const { return id_; }
    const ComponentType& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not destroyed.
    bool isLive() const { return live_; }

    // Calls the named method of this component after delaySeconds of scaled
    // time. An unknown name is logged and nothing is scheduled.
    void invoke(std::string_view method, float delaySeconds);
    // Starts a timed routine owned by this component; it ends with the
    // object's deactivation or destruction.
    void startRoutine(Routine routine);

    // Callbacks, in the order of the frame above.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onGUI() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onSceneLoaded() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationQuit() {}

    template <class V>
    void fields(V&) {}
    template <class V>
    void methods(V&) {}

private:
    friend class World;
    friend class GameObject;
    GameObject* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    const CastCache* casts_ = nullptr;  // the type's
    ComponentId id_{};
    bool enabled_ = true;
    bool live_ = false;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
};

template <class T>
CompRef<T>::CompRef(T* component)
    : world_(component ? &component->world() : nullptr), id_(component ? component->id() : ComponentId{}) {}

inline const CastCache* GameObject::castCacheOf(const Component& c) { return c.casts_; }

template <class T>
T* GameObject::castTo(Component& c) {
    if constexpr (std::is_same_v<T, Component> || std::is_same_v<T, const Component>) {
        return &c;
    } else {
        const CastCache* cache = castCacheOf(c);
        if (!cache) return dynamic_cast<T*>(&c);
        static const std::size_t target = CastCache::newTarget();  // one per T
        char* base = reinterpret_cast<char*>(&c);
        auto& offsets = cache->offsets;
        if (target < offsets.size() && offsets[target] != CastCache::kUnknown)
            return offsets[target] == CastCache::kNone ? nullptr : reinterpret_cast<T*>(base + offsets[target]);
        T* t = dynamic_cast<T*>(&c);
        if (target >= offsets.size()) offsets.resize(target + 1, CastCache::kUnknown);
        offsets[target] = t ? reinterpret_cast<char*>(t) - base : CastCache::kNone;
        return t;
    }
}

template <class T>
T* GameObject::getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (const ObjectId child : children_)
        if (auto* c = resolveObject(&world_, child))
            if (auto* t = c->getComponentInChildren<T>()) return t;
    return nullptr;
}

}  // namespace platform
