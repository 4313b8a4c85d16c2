/*
 * Works out where interface elements lie on the screen, and keeps the state of buttons, sliders,
 * lines, particles and sounds. Screen rectangles come from a walk up the parents, and the
 * placement that avoids the pointer tests its candidates with those same rectangles. Buttons and
 * sliders reach game code by calling named methods on their bound targets through the engine.
 */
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
        // The offset is scaled by the ancestors only; the object's own scale comes in below, for
        // its size and its children. Under a centred top parent of scale 2, x = 10 puts the centre
        // at 270 + 20 = 290.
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

bool ClearOfPointer::clearAt(RectTransform& rect, Vec3 place, float px, float py) const {
    // Really moves the rect, since screenRect() reads it, and leaves it there; onEnable() writes
    // the final place afterwards.
    rect.x = place.x;
    rect.y = place.y;
    bool clear = true;
    auto visit = [&](auto& self, const GameObject& o) -> void {
        const auto* r = o.getComponent<RectTransform>();
        if (r && o.getComponent<Button>()) {
            const ScreenRect b = r->screenRect();
            // The gap to the button on each axis, 0 when the pointer is within its span: for a
            // button from 100 to 200 and a pointer at 230, dx is 30.
            const float dx = std::max({b.x - px, 0.f, px - (b.x + b.w)});
            const float dy = std::max({b.y - py, 0.f, py - (b.y + b.h)});
            if (dx < clearance && dy < clearance) clear = false;
        }
        for (const ObjectId child : o.children())
            if (const GameObject* c = world().object(child); c && clear) self(self, *c);
    };
    visit(visit, gameObject());
    return clear;
}

void ClearOfPointer::onEnable() {
    auto* rect = gameObject().getComponent<RectTransform>();
    if (!rect || places.empty()) return;
    const float px = engine().input().pointerX(), py = engine().input().pointerY();
    // Judged at full size: the element may be popping in from a speck.
    Vec3& scale = gameObject().transform().localScale;
    const Vec3 shown = scale;
    scale = {1, 1, 1};
    const auto it = std::find_if(places.begin(), places.end(), [&](Vec3 p) { return clearAt(*rect, p, px, py); });
    const Vec3 chosen = it == places.end() ? places.front() : *it;
    rect->x = chosen.x;
    rect->y = chosen.y;
    scale = shown;
}

bool Button::click() {
    if (!isLive() || !interactable) return false;
    for (const EventBinding& b : onClick) {
        // Asked for at each binding, since an earlier method may have removed a later target.
        GameObject* target = b.target.get();
        if (!target) {
            engine().log().error("Button on \"" + gameObject().path() + "\": the target of \"" + b.method +
                                 "\" is missing");
            continue;
        }
        engine().callMethod(*target, b.method, MethodArgs{b.argument, b.hasArgument, this});
    }
    return true;
}

void Slider::setValue(float v) {
    const float clamped = std::clamp(v, minValue, maxValue);
    if (clamped == value) return;
    // Stored before the calls, so the bound methods read the new value, and one that sets the same
    // value again ends at the check above.
    value = clamped;
    for (const EventBinding& b : onValueChanged)
        if (GameObject* target = b.target.get())
            engine().callMethod(*target, b.method, MethodArgs{b.argument, b.hasArgument, this});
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
    // Enabling again does not restart a sound still marked as playing, unlike a particle burst,
    // which starts anew.
    if (playOnAwake && !playing_) play();
}

}  // namespace platform
