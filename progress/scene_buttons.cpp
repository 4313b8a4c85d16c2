/*
 * Both button handlers check the target scene, then charge a life, then change scene if the result
 * is not negative. The check must come first, since a charge is not undone here.
 */
#include "progress/scene_buttons.h"

#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "progress/life_manager.h"

namespace progress {

int chargeLife(platform::Component& button, int current) {
    const platform::ObjectRef lives = button.world().find("LifeManager");
    // Without a LifeManager object the starting value 6 comes back, so the scene change goes
    // ahead.
    if (!lives) return current;
    return platform::requireComponent<LifeManager>(lives).removelife();
}

bool targetExists(platform::Component& button, const std::string& scene) {
    if (button.engine().hasScene(scene)) return true;
    button.engine().log().error(button.gameObject().path() + ": scene \"" + scene +
                                "\" cannot be loaded: there is no such scene; no life is charged");
    return false;
}

void ChangeSceneButtonEvent::ChangeScene() {
    if (!targetExists(*this, targetSceneName)) return;
    life = chargeLife(*this, life);
    // 0 still passes: it means the last life paid for this change.
    if (life >= 0) engine().fade().start(targetSceneName, platform::Color{0, 0, 0, 1}, 1.0f);
}

void RetryButtonEvents::playgame() {
    if (!targetExists(*this, levelname)) return;
    life = chargeLife(*this, life);
    if (life >= 0) engine().loadScene(levelname);
}

}  // namespace progress
