#include "platform/core/ui_components.h"

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

#include <algorithm>

namespace platform {

namespace {
struct Placement {
    float cx, cy, sx, sy;  // centre on screen and accumulated scale
};

Placement placementOf(const GameObject& o) {
    const GameObject* parent = o.parent();
    Placement base = parent ? placementOf(*parent) : Placement{kScreenWidth / 2, kScreenHeight / 2, 1, 1};
    if (const auto* r = o.getComponent<RectTransform>()) {
        base.cx += r->x * base.sx;
        base.cy += r->y * base.sy;
    }
    base.sx *= o.transform().localScale.x;
    base.sy *= o.transform().localScale.y;
    return base;
}
}  // namespace

ScreenRect RectTransform::screenRect() const {
    const Placement p = placementOf(gameObject());
    const float w = width * p.sx, h = height * p.sy;
    return {p.cx - w / 2, p.cy - h / 2, w, h};
}

bool Button::click() {
    if (!isLive() || !interactable) return false;
    for (const EventBinding& b : onClick) {
        GameObject* target = b.target.get();
        if (!target) {
            engine().log().error("Button on \"" + gameObject().path() + "\": the target of \"" + b.method + "\" is missing");
            continue;
        }
        engine().callMethod(*target, b.method, MethodArgs{b.argument, b.hasArgument, this});
    }
    return true;
}

void Slider::setValue(float v) {
    const float clamped = std::clamp(v, minValue, maxValue);
    if (clamped == value) return;
    value = clamped;
    for (const EventBinding& b : onValueChanged)
        if (GameObject* target = b.target.get()) engine().callMethod(*target, b.method, MethodArgs{b.argument, b.hasArgument, this});
}

void LineRenderer::setPositionCount(int count) { positions.resize(static_cast<std::size_t>(std::max(0, count))); }

void LineRenderer::setPosition(int index, Vec3 p) {
    if (index >= 0 && index < positionCount()) positions[static_cast<std::size_t>(index)] = p;
}

void ParticleSystem::play() {
    playing_ = true;
    age_ = 0;
    ++plays_;
}

void ParticleSystem::onEnable() {
    if (playOnAwake) play();
}

void ParticleSystem::update() {
    if (!playing_) return;
    age_ += engine().time().deltaTime;
    if (age_ >= duration) playing_ = false;
}

void AudioSource::play() {
    playing_ = true;
    ++plays_;
}

void AudioSource::onEnable() {
    if (playOnAwake && !playing_) play();
}

}  // namespace platform
