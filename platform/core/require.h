// Looking up what a scene is expected to have, failing as a scene error
// (logged, callback ended) when it does not.
#pragma once

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/refs.h"
#include "platform/core/world.h"

#include <string>

namespace platform {

template <class T>
T& requireComponent(const GameObject& object) {
    if (T* c = object.getComponent<T>()) return *c;
    const ComponentType* type = object.world().registry().of<T>();
    throwSceneError("object \"" + object.path() + "\" has no " + (type ? type->name : std::string("such component")));
}

template <class T>
T& requireComponent(const ObjectRef& ref) {
    return requireComponent<T>(ref.require());
}

}  // namespace platform
