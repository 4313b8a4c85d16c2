// The player box: taps aim it at the opposite side of the shaft and kick it
// there, a steady drift keeps pushing it toward the side last aimed at, and
// its contacts decide between the end point, a door, and death with a single
// revive.
#pragma once

#include "gameplay/level_table.h"

#include "platform/core/component.h"
#include "platform/core/field_types.h"
#include "platform/core/routine.h"
#include "platform/core/ui_components.h"

namespace gameplay {

class Box : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::LayerMask layermask;
    platform::ObjectRef countdownpanel;

    // The motion model. A descending level aims below the box and lifts less.
    static constexpr float kAimX = 3.13f;
    static constexpr float kAimAbove = 2.f, kAimBelowDescending = 3.f;
    static constexpr float kRayLength = 20.f;
    static constexpr float kTapForceX = 80.f;
    static constexpr float kTapForceY = 300.f, kTapForceYDescending = 140.f;
    static constexpr float kDriftX = -1200.f;
    static constexpr float kDriftY = 300.f, kDriftYDescending = 140.f;
    // Contacts, death and revive.
    static constexpr float kDoorResetY = -2.82f;
    static constexpr float kDoorFreezeSeconds = 1.f;
    static constexpr float kEndRemovalSeconds = 0.16f;
    static constexpr float kCountdownSeconds = 3.f;
    static constexpr float kProtectSeconds = 2.f;

    platform::Vec3 targetpos{};
    platform::CompRef<platform::LineRenderer> YellowlineRenderer;
    int leftorright = 1;
    platform::Vec3 hipos{};
    platform::Vec3 direction2{};
    platform::ObjectRef gamemanager;
    platform::ObjectRef soundmanager;
    bool ifcolliderthedoor = false;
    bool isreborned = false;
    bool isprotect = false;
    bool isplayerdead = false;

    void start() override;
    void update() override;
    void onCollisionEnter(const platform::Collision& collision) override;
    void onTriggerEnter(platform::Collider& other) override;

    void playerdead();
    void reborn();
    void truedead();

    template <class V>
    void fields(V& v) {
        v("layermask", layermask);
        v("countdownpanel", countdownpanel);
    }
    template <class V>
    void methods(V& v) {
        v("playerdead", &Box::playerdead);
        v("reborn", &Box::reborn);
        v("truedead", &Box::truedead);
        v("realreborn", &Box::realreborn);
        v("removeprotect", &Box::removeprotect);
        v("colliderthedoor", &Box::colliderthedoor);
    }

private:
    bool descending() const { return level_.descending(engine()); }
    void tap();
    void showreborndialog();
    void realreborn();
    void removeprotect();
    void centerpos();
    void invokecolliderthedoor();
    void colliderthedoor();
    platform::Routine InvokeRealtime(void (Box::*action)(), float seconds);

    // Set at the end point: the box is on its way out of the scene, and a wall
    // it brushes in its last moments must not turn a finish into a death.
    bool reachedEnd_ = false;
    mutable CurrentLevelRule level_;
};

}  // namespace gameplay
