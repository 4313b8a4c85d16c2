// Darts: launch points fire darts from the scene's object pool toward the
// shaft's centre line every few seconds of game time; a dart flies straight
// until its lifetime ends; the box can take ten dart hits, shown as "N/10"
// and stored after every change, and the tenth is its death.
#pragma once

#include "platform/core/component.h"
#include "platform/core/object_pool.h"
#include "platform/core/ui_components.h"

#include <string_view>

namespace level_objects {

// A launch point. The counter restarts at every launch, also one skipped for
// want of a free dart, and the time over the interval is dropped.
class spawn : public platform::Component {
public:
    static constexpr float kInterval = 4.0f;  // seconds, strictly exceeded
    static constexpr std::string_view kDartItem = "dart";

    float timepadding = 0;
    platform::CompRef<platform::ObjectPool> pool;

    void start() override;
    void update() override;
};

// On the dart template. The direction is chosen once per dart object, from
// the side of its first flight, and kept when the pool hands it out again.
class dartmove : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float speed = 0;  // world units per second, set on the template

    bool direction = false;  // true: toward -x
    float dieTime = 10;      // seconds of one flight
    float bornTime = 0;      // game time of the latest take

    void onEnable() override;
    void start() override;
    void update() override;

    void toleft();
    void toright();
    void DestroyBullet();

    template <class V>
    void fields(V& v) {
        v("speed", speed);
    }
    template <class V>
    void methods(V& v) {
        v("toleft", &dartmove::toleft);
        v("toright", &dartmove::toright);
        v("DestroyBullet", &dartmove::DestroyBullet);
    }

private:
    void fly(float sign);

    // The flight direction of the latest rotation and sign: a dart flies
    // unturned, so it is worked out again only when either changes.
    platform::Quat alongRotation_{};
    float alongSign_ = 0;  // 0: not worked out yet
    platform::Vec3 along_{};
};

// On the player box. A revive does not give hits back; below zero every hit
// still counts down and calls the death routine again.
class dratmanager : public platform::Component {
public:
    static constexpr int kHits = 10;
    static constexpr std::string_view kShownOf = "/10";

    int hitcount = kHits;
    platform::ObjectRef dratcountui;
    platform::CompRef<platform::AudioSource> myaudio;

    void start() override;
    void onCollisionEnter(const platform::Collision& collision) override;
};

}  // namespace level_objects
