/*
 * Looks up component types by name or C++ type and registers the engine's own. The pointers handed
 * out stay valid as more types are added, since the registry holds each type in its own
 * allocation.
 */
#include "platform/core/component_registry.h"

#include "platform/core/object_pool.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"

namespace platform {

int ComponentType::methodIndex(std::string_view method) const {
    // The first match wins if a type lists a name twice.
    for (std::size_t i = 0; i < methods.size(); ++i)
        if (methods[i].name == method) return static_cast<int>(i);
    return -1;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::of(std::type_index type) const {
    const auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Each add() default-constructs one component to collect its methods and fields, so these
// constructors must work with no object attached. Adding a name again makes lookups return the
// later type.
void registerCoreComponents(ComponentRegistry& registry) {
    registry.add<Rigidbody>("Rigidbody");
    registry.add<BoxCollider>("BoxCollider");
    registry.add<SphereCollider>("SphereCollider");
    registry.add<RectTransform>("RectTransform");
    registry.add<Text>("Text");
    registry.add<Image>("Image");
    registry.add<Button>("Button");
    registry.add<Slider>("Slider");
    registry.add<ClearOfPointer>("ClearOfPointer");
    registry.add<LineRenderer>("LineRenderer");
    registry.add<ParticleSystem>("ParticleSystem");
    registry.add<AudioSource>("AudioSource");
    registry.add<Camera>("Camera");
    registry.add<ObjectPool>("ObjectPool");
}

}  // namespace platform
