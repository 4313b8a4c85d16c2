// Decorative motion: two kinds of bobbing, removal after a delay and a
// bouncing pop-up. Each acts on its own object only; nothing calls them.
// Times are game-clock (scaled) seconds.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object_pool.h"

namespace level_objects {

// Bobs its object up and down in world space about where it was created;
// the whole world position is written every frame.
class ShipWoogle : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float frequency = 0;  // radians per second
    float amplitude = 0;  // world units

    platform::Vec3 initialPos{};  // taken on creation

    void awake() override;
    void update() override;

    template <class V>
    void fields(V& v) {
        v("frequency", frequency);
        v("amplitude", amplitude);
    }
};

// Bobs its object up and down in its parent's space with a random phase;
// local x and z are left as they are. On an interface element the local
// position is its RectTransform's (x, y), in screen units.
class Float : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float Height = 0.2f;  // peak to peak, local units
    int Speed = 5;        // radians per second

    float OriginalPosition = 0;  // local y at creation
    float Phase = 0;             // seconds, random in [0, 1] on creation

    void awake() override;
    void update() override;

    template <class V>
    void fields(V& v) {
        v("Height", Height);
        v("Speed", Speed);
    }

private:
    float& localY();
};

// Removes its object `timecount` seconds after creation. A copy from an
// object pool is given back to its pool that long after every take instead.
class RemoveAfter : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float timecount = 0;

    void awake() override;
    void onEnable() override;

    template <class V>
    void fields(V& v) {
        v("timecount", timecount);
    }

private:
    platform::CompRef<platform::ObjectPool> pool_;  // the pool that made this copy, if any
};

// Pops its object up to scale 2.5 with a bouncing one-second tween and
// removes it 1.2 seconds after creation, whatever its tween is doing. A copy
// from an object pool pops up again from its first scale at every take and
// goes back to its pool 1.2 seconds later.
class Number : public platform::Component {
public:
    static constexpr float kScale = 2.5f;
    static constexpr float kTweenSeconds = 1.0f;
    static constexpr float kLifetime = 1.2f;

    void awake() override;
    void onEnable() override;

private:
    void popUp();

    platform::CompRef<platform::ObjectPool> pool_;
    platform::Vec3 firstScale_{1, 1, 1};
};

}  // namespace level_objects
