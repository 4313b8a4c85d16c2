/*
 * Moves and removes decorative objects. The two bobbing types compute an offset from the game
 * clock and a start position saved in awake(), so no error builds up over frames. The two removing
 * types ask in awake() whether a pool holds their object: a pooled copy is released after a delay
 * at every enable, any other object is destroyed once.
 */
#include "level_objects/decorations.h"

#include "platform/core/engine.h"
#include "platform/core/ui_components.h"

#include <cmath>

namespace level_objects {

namespace {
float gameSeconds(platform::Engine& engine) { return static_cast<float>(engine.time().time); }
}  // namespace

void ShipWoogle::awake() { initialPos = transform().position(); }

void ShipWoogle::update() {
    const float offset = std::sin(gameSeconds(engine()) * frequency) * amplitude;
    transform().setPosition(initialPos + platform::Vec3{0, 1, 0} * offset);
}

// Answers a reference, so awake() reads and update() writes the same coordinate through it.
float& Float::localY() {
    // An interface element is placed by its rect, not by its transform.
    if (auto* rect = gameObject().getComponent<platform::RectTransform>()) return rect->y;
    return transform().localPosition.y;
}

void Float::awake() {
    Phase = engine().random().range(0.f, 1.f);
    OriginalPosition = localY();
}

void Float::update() {
    const float t = gameSeconds(engine());
    // The half turns a peak-to-peak Height into a swing either way: 0.2 gives 0.1 up and 0.1 down.
    // Phase is added before Speed multiplies, so 0.5 at Speed 5 shifts the wave by 2.5 radians.
    localY() = OriginalPosition + std::sin((t + Phase) * static_cast<float>(Speed)) * Height * 0.5f;
}

// awake() runs once, right before the first onEnable of an active object.
void RemoveAfter::awake() {
    pool_ = platform::ObjectPool::holding(world(), gameObject());
    if (!pool_) engine().destroy(gameObject(), timecount);
}

void RemoveAfter::onEnable() {
    if (platform::ObjectPool* pool = pool_.get()) pool->releaseLater(gameObject(), timecount);
}

void Number::popUp() {
    engine().tweens().scaleTo(world(), gameObject().id(), {kScale, kScale, kScale}, kTweenSeconds,
                              platform::Ease::EaseOutBounce, false);
}

void Number::awake() {
    // Saved before any tween runs, since a reused copy comes back at the scale its last pop-up
    // left.
    firstScale_ = transform().localScale;
    pool_ = platform::ObjectPool::holding(world(), gameObject());
    if (pool_) return;  // every take pops it up
    popUp();
    engine().destroy(gameObject(), kLifetime);
}

void Number::onEnable() {
    platform::ObjectPool* pool = pool_.get();
    if (!pool) return;
    // Has to precede popUp(), or the tween would start near 2.5 and show hardly any growth.
    transform().localScale = firstScale_;
    popUp();
    pool->releaseLater(gameObject(), kLifetime);
}

}  // namespace level_objects
