// Tweens: short animations of an object's local scale (a button popping in,
// a coin growing), run by the engine once a frame.
//
// A tween holds its object by handle: when the object is destroyed the tween
// is dropped at the next update and nothing else happens. The update that
// finishes a tween writes exactly the target, so a chain of tweens never
// drifts. Starting a tween may allocate; update never does.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class World;

// Robert Penner's easing equations, as fractions of the way: f(0) = 0 and
// f(1) = 1 exactly, whatever the rounding in between.
enum class Ease { Linear, EaseOutExpo, EaseOutBounce };

// `t` outside [0, 1] is clamped; NaN counts as 0.
float evaluateEase(Ease ease, float t);

// "linear", "easeOutExpo", "easeOutBounce" (the names scene files use);
// nothing for any other name.
std::optional<Ease> easeByName(std::string_view name);

class Tweens {
public:
    // Animates the object's local scale from its current value to `target`
    // over `seconds`, on scaled time, or on real time when ignoreTimeScale (so
    // it plays while the game is paused). No looping. A new scale tween on the
    // same object replaces the one running, starting from where that one had
    // got to. Zero, negative or NaN `seconds` snaps to the target at the next
    // update. An object that cannot be resolved starts nothing.
    void scaleTo(World& world, ObjectId object, Vec3 target, float seconds, Ease ease, bool ignoreTimeScale);

    // Called once a frame by the engine with the frame's scaled and real
    // durations. A negative or NaN delta counts as 0.
    void update(World& world, float scaledDelta, float realDelta);

    std::size_t running() const { return tweens_.size(); }
    // Whether a tween grows the object's scale and has run for less than
    // `seconds` of its own time: the object is still popping in.
    bool opening(ObjectId object, double seconds) const;
    // Drops every tween (a world that is thrown away, say).
    void clear() { tweens_.clear(); }

private:
    struct Tween {
        ObjectId object;
        Vec3 from, to;
        double elapsed = 0;
        double duration = 0;
        Ease ease = Ease::Linear;
        bool ignoreTimeScale = false;
    };
    std::vector<Tween> tweens_;
};

}  // namespace platform
