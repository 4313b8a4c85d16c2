// Doors as the box passes them: an effect where the box went through a door,
// and the special door that fades the screen to white into the secret room.
// What the box itself does at a door is the box's own rule.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ui_components.h"

#include <string_view>

namespace level_objects {

// On the player box: the effect stands at the door's x and y, always at
// depth 0, turned to face the camera.
class DoorTriggerManager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef effect;

    static constexpr platform::Vec3 kEffectEuler{-90, 0, 0};

    void onTriggerEnter(platform::Collider& other) override;

    template <class V>
    void fields(V& v) {
        v("effect", effect);
    }
};

// On the special door, which carries its own sound.
class doorhidetrigger : public platform::Component {
public:
    static constexpr std::string_view kScene = "hide";
    static constexpr platform::Color kFadeColor{1, 1, 1, 1};
    static constexpr float kFadeRate = 1.0f;

    platform::CompRef<platform::AudioSource> myaudio;

    void start() override;
    void onTriggerEnter(platform::Collider& other) override;
};

}  // namespace level_objects
