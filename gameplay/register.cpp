/*
 * Enters the gameplay components in the registry, each under a string name. Singleton reads that
 * name back to find or create the object that holds its instance, so changing the SoundManger
 * string also changes which object Instance() looks for.
 */
#include "gameplay/register.h"

#include "gameplay/box.h"
#include "gameplay/button_click_sound.h"
#include "gameplay/camera_control.h"
#include "gameplay/count_down.h"
#include "gameplay/game_manager.h"
#include "gameplay/sound_manger.h"
#include "gameplay/time_count_manager.h"
#include "gameplay/time_scale.h"

namespace gameplay {

void registerComponents(platform::ComponentRegistry& registry) {
    registry.add<Box>("Box");
    registry.add<GameManager>("GameManager");
    registry.add<SoundManger>("SoundManger");
    registry.add<cameracontrol>("cameracontrol");
    registry.add<cameracontrol2>("cameracontrol2");
    registry.add<CountDown>("CountDown");
    registry.add<timecountmanager>("timecountmanager");
    registry.add<TimeScale>("TimeScale");
    registry.add<ButtonClickSound>("ButtonClickSound");
}

}  // namespace gameplay
