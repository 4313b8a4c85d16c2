#include "platform/core/tween.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"

#include <cmath>

namespace platform {

namespace {

// Frame deltas are floats (1/60 rounded), and their sum over a tween can fall
// a hair short of its length; without this slack the tween would take one
// frame more than it should.
constexpr double kFinishSlack = 1e-6;

double bounceOut(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

float usableDelta(float delta) { return delta > 0 ? delta : 0; }  // NaN fails the comparison too

}  // namespace

float evaluateEase(Ease ease, float t) {
    // The endpoints are pinned: the curves only reach 0 and 1 there up to rounding.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    const double x = t;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::EaseOutExpo: return static_cast<float>(1 - std::exp2(-10 * x));
        case Ease::EaseOutBounce: return static_cast<float>(bounceOut(x));
    }
    return t;
}

std::optional<Ease> easeByName(std::string_view name) {
    if (name == "linear") return Ease::Linear;
    if (name == "easeOutExpo") return Ease::EaseOutExpo;
    if (name == "easeOutBounce") return Ease::EaseOutBounce;
    return std::nullopt;
}

void Tweens::scaleTo(World& world, ObjectId object, Vec3 target, float seconds, Ease ease, bool ignoreTimeScale) {
    GameObject* o = world.object(object);
    if (!o) return;
    Tween tween;
    tween.object = object;
    tween.from = o->transform().localScale;
    tween.to = target;
    tween.duration = seconds > 0 ? seconds : 0;
    tween.ease = ease;
    tween.ignoreTimeScale = ignoreTimeScale;
    for (Tween& running : tweens_) {
        if (running.object == object) {
            running = tween;
            return;
        }
    }
    tweens_.push_back(tween);
}

bool Tweens::opening(ObjectId object, double seconds) const {
    for (const Tween& t : tweens_)
        if (t.object == object) return t.to.x > t.from.x && t.elapsed < seconds;
    return false;
}

void Tweens::update(World& world, float scaledDelta, float realDelta) {
    const float scaled = usableDelta(scaledDelta);
    const float real = usableDelta(realDelta);
    // Compacts in place, keeping start order, so nothing is allocated.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        GameObject* o = world.object(t.object);
        if (!o) continue;
        t.elapsed += t.ignoreTimeScale ? real : scaled;
        if (t.elapsed + kFinishSlack >= t.duration) {
            o->transform().localScale = t.to;
            continue;
        }
        const float f = evaluateEase(t.ease, static_cast<float>(t.elapsed / t.duration));
        o->transform().localScale = t.from + (t.to - t.from) * f;
        if (kept != i) tweens_[kept] = t;
        ++kept;
    }
    tweens_.resize(kept);
}

}  // namespace platform
