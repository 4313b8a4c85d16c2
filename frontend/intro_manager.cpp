/*
 * Plays a scale animation once a tap allows it, then has the object destroyed. intromanager and
 * Animator must sit on the same object: start disables the Animator, and the tap enables it and
 * schedules the removal.
 */
#include "frontend/intro_manager.h"

#include "platform/core/engine.h"
#include "platform/core/require.h"

namespace frontend {

void Animator::awake() {
    if (const auto named = platform::easeByName(ease)) {
        curve_ = *named;
    } else {
        engine().log().error("Animator on \"" + gameObject().path() + "\": unknown ease \"" + ease +
                             "\"; it runs linear");
    }
}

void Animator::update() {
    if (finished_) return;
    platform::Transform& t = transform();
    if (!playing_) {
        // Captured on the first update rather than in awake, so scale changes made before the tap
        // count.
        from_ = t.localScale;
        playing_ = true;
    }
    elapsed_ += engine().time().deltaTime;
    // A duration of 0 ends here, before the division below.
    if (!(elapsed_ < duration)) {
        t.localScale = scale;  // the last step lands exactly on the target
        finished_ = true;
        return;
    }
    t.localScale = from_ + (scale - from_) * platform::evaluateEase(curve_, elapsed_ / duration);
}

void intromanager::start() { platform::requireComponent<Animator>(gameObject()).setEnabled(false); }

void intromanager::update() {
    if (!engine().input().getMouseButtonDown(0)) return;
    platform::requireComponent<Animator>(gameObject()).setEnabled(true);
    engine().destroy(gameObject(), kSecondsAfterTap);
}

}  // namespace frontend
