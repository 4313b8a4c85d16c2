#include "platform/core/scene_fade.h"

#include <cmath>

namespace platform {

namespace {

// Thirty frames of a float 1/60 must cover in exactly thirty frames, even if
// their sum rounds a hair below the full half second.
constexpr double kSlack = 1e-6;

}  // namespace

SceneFade::SceneFade() { scene_.reserve(64); }

void SceneFade::start(std::string_view scene, Color color, float speed) {
    scene_.assign(scene);  // into the kept buffer
    color_ = color;
    speed_ = speed > 0 && std::isfinite(speed) ? speed : 1.f;
    phase_ = Phase::Covering;  // from the current alpha: a fade in flight never jumps back
}

std::optional<std::string> SceneFade::update(float realDelta) {
    const double dt = realDelta > 0 ? realDelta : 0;  // NaN fails the comparison too
    switch (phase_) {
        case Phase::Idle: return std::nullopt;
        case Phase::Covering:
            alpha_ += dt * speed_ / kCoverSeconds;
            if (alpha_ + kSlack < 1) return std::nullopt;
            alpha_ = 1;
            phase_ = Phase::Uncovering;
            return scene_;
        case Phase::Uncovering:
            alpha_ -= dt * speed_ / kUncoverSeconds;
            if (alpha_ > kSlack) return std::nullopt;
            alpha_ = 0;
            phase_ = Phase::Idle;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace platform
