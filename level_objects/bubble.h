// Bubbles: the box bursts one by touching it; the run's count is stored for
// the level's star tasks, a burst effect plays and the bubble goes. Scenes
// tag bubbles "bubble", which is how they are drawn as bubbles.
#pragma once

#include "platform/core/component.h"

namespace level_objects {

// Every bubble of a scene starts the stored count again at 0, so the count
// restarts with each load of the scene.
class BubbleTrigger : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef effect;

    int hitcount = 0;  // the count after this bubble's own burst

    void start() override;
    void onTriggerEnter(platform::Collider& other) override;

    template <class V>
    void fields(V& v) {
        v("effect", effect);
    }
};

}  // namespace level_objects
