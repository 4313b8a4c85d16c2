// A component type with one instance in the running game, found or made on
// first use: the first live T in the scene, else a T added to an object
// named like the type (made if there is none).
#pragma once

#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/refs.h"
#include "platform/core/world.h"

#include <optional>
#include <string>
#include <string_view>

namespace gameplay {

template <class T>
class Singleton : public platform::Component {
public:
    static T& Instance(platform::World& world) {
        if (instance_.world() == &world)
            if (T* live = instance_.get()) return *live;
        T* found = nullptr;
        world.forEachActiveObject([&](platform::GameObject& o) {
            if (found) return;
            if (T* t = o.getComponent<T>(); t && t->isLive()) found = t;
        });
        if (!found) {
            const std::string name = typeName(world);
            platform::GameObject* holder = world.find(name).get();
            if (!holder) holder = &world.createObject(name);
            found = &world.addComponent<T>(*holder);
        }
        instance_ = platform::CompRef<T>(found);
        return *found;
    }

    void onApplicationQuit() override { instance_ = {}; }
    void onDestroy() override {
        if (instance_.id() == id()) instance_ = {};
    }

protected:
    // Makes this component's object a child of the named object, made if
    // there is none; no name changes nothing.
    void SetParent(std::optional<std::string_view> parentGOName) {
        if (!parentGOName) return;
        platform::GameObject* parent = world().find(*parentGOName).get();
        if (!parent) parent = &world().createObject(std::string(*parentGOName));
        gameObject().setParent(parent);
    }

private:
    static std::string typeName(const platform::World& world) {
        const platform::ComponentType* type = world.registry().of<T>();
        return type ? type->name : std::string("Singleton");
    }
    static inline platform::CompRef<T> instance_{};
};

}  // namespace gameplay
