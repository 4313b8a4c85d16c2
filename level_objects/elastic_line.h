// An elastic line: while the box is inside the line's trigger volume it is
// strongly damped and pushed along world y, and point 1 of the drawn line
// follows it; when it leaves, the line snaps back and an effect plays there.
// Scenes tag the volume "elastic" (drawn as a faint band); the drawn line is
// the LineRenderer of `line`, in world positions.
#pragma once

#include "platform/core/component.h"

namespace level_objects {

// The box's drag goes to 10 as it enters and to 0 (not back to what it was)
// as it leaves, whatever other lines it is still inside.
class LineTrigger : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef effect;
    platform::ObjectRef line;  // carries the LineRenderer; its position is point 1 at rest
    float force = 0;           // along world +y, force units

    static constexpr float kHoldDrag = 10.f;
    static constexpr float kFreeDrag = 0.f;

    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerStay(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;

    template <class V>
    void fields(V& v) {
        v("effect", effect);
        v("line", line);
        v("force", force);
    }
};

}  // namespace level_objects
