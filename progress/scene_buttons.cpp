#include "progress/scene_buttons.h"

#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "progress/life_manager.h"

namespace progress {

int chargeLife(platform::Component& button, int current) {
    const platform::ObjectRef lives = button.world().find("LifeManager");
    if (!lives) return current;
    return platform::requireComponent<LifeManager>(lives).removelife();
}

void ChangeSceneButtonEvent::ChangeScene() {
    life = chargeLife(*this, life);
    if (life >= 0) engine().fade().start(targetSceneName, platform::Color{0, 0, 0, 1}, 1.0f);
}

void RetryButtonEvents::playgame() {
    life = chargeLife(*this, life);
    if (life >= 0) engine().loadScene(levelname);
}

}  // namespace progress
