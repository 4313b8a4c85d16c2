// Development components for the sandbox scene: they make the engine's
// behaviour visible in the log while the game's own scenes are built.
#pragma once

#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/ui_components.h"

#include <string>

namespace app {

// Writes a debug line for every contact that begins or ends on its object.
class ContactLogger : public platform::Component {
public:
    void onCollisionEnter(const platform::Collision& c) override;
    void onCollisionExit(const platform::Collision& c) override;
    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;
};

// Kicks its rigidbody upward on every tap that is not over the interface,
// and counts the kicks in a text.
class TapKicker : public platform::Component {
public:
    platform::Vec3 force{0, 300, 0};
    platform::CompRef<platform::Text> counter;
    int kicks = 0;

    void update() override;
    void resetKicks() { kicks = 0; }

    template <class V>
    void fields(V& v) {
        v("force", force);
        v("counter", counter);
    }
    template <class V>
    void methods(V& v) {
        v("resetKicks", &TapKicker::resetKicks);
    }
};

void registerDevComponents(platform::ComponentRegistry& registry);

}  // namespace app
