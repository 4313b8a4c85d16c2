/*
 * Imposes the chosen time scale on the engine each frame and takes the screenshots asked for.
 */
#include "gameplay/time_scale.h"

#include "platform/core/engine.h"

namespace gameplay {

void TimeScale::update() {
    platform::Time& time = engine().time();
    time.timeScale = timescale;
    // The physics step shrinks with the scale: at 0.5 it is 0.01 s of game time, which keeps 50
    // steps per real second.
    time.fixedDeltaTime = time.timeScale * 0.02f;
    if (engine().input().getKey(platform::KeyCode::LeftShift)) screenshot = true;
    if (!screenshot) return;
    const int number = sshotnum++;
    const std::int32_t suffix = engine().random().range(0, 1024);
    engine().app().captureScreenshot(engine().app().dataPath() + "/../screenshot_" + std::to_string(number) + "_" +
                                     std::to_string(suffix) + ".png");
    screenshot = false;
}

}  // namespace gameplay
