// Cameras that ease toward a height above (or, in the descending level,
// below) the box, after every frame's updates, and never move sideways or in
// depth. The two members differ only in how far above the box they aim.
#pragma once

#include "gameplay/level_table.h"
#include "platform/core/component.h"

namespace gameplay {

class CameraFollow : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float lerpTime = 3;

    static constexpr float kOffsetDescending = -2.55f;

    platform::ObjectRef Player;

    void start() override;
    void lateUpdate() override { lerpTowardsBallTransform(); }
    void lerpTowardsBallTransform();

    template <class V>
    void fields(V& v) {
        v("lerpTime", lerpTime);
    }

protected:
    explicit CameraFollow(float climbingOffset) : climbingOffset_(climbingOffset) {}

private:
    float climbingOffset_;
    CurrentLevelRule level_;
};

class cameracontrol : public CameraFollow {
public:
    cameracontrol() : CameraFollow(2.9f) {}
};

class cameracontrol2 : public CameraFollow {
public:
    cameracontrol2() : CameraFollow(1.0f) {}
};

}  // namespace gameplay
