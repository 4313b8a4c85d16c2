// The intro overlay: its animation waits for the first tap, plays, and the
// overlay removes itself 2 seconds after that tap.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/tween.h"

#include <string>

namespace frontend {

// A one-shot animation of its object's local scale, advancing only while the
// component is enabled: from the scale the object has when it first plays to
// `scale`, over `duration` seconds of scaled time on the named easing curve
// ("linear", "easeOutExpo", "easeOutBounce"). Being driven from update, a
// disabled animator never moves, not even on the frame its scene loads.
class Animator : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::Vec3 scale{0, 0, 0};
    float duration = 1;  // seconds
    std::string ease = "linear";

    void awake() override;
    void update() override;

    float elapsed() const { return elapsed_; }

    template <class V>
    void fields(V& v) {
        v("scale", scale);
        v("duration", duration);
        v("ease", ease);
    }

private:
    platform::Ease curve_ = platform::Ease::Linear;
    platform::Vec3 from_{};
    float elapsed_ = 0;
    bool playing_ = false;
    bool finished_ = false;
};

class intromanager : public platform::Component {
public:
    static constexpr float kSecondsAfterTap = 2.f;

    void start() override;
    void update() override;
};

}  // namespace frontend
