/*
 * Pairs each component class of this namespace with a text name in the registry. The name is a
 * separate literal, so renaming a class does not change it.
 */
#include "progress/register.h"

#include "progress/data_manager.h"
#include "progress/level_select.h"
#include "progress/life_manager.h"
#include "progress/scene_buttons.h"

namespace progress {

void registerComponents(platform::ComponentRegistry& registry) {
    registry.add<LifeManager>("LifeManager");
    registry.add<ChangeSceneButtonEvent>("ChangeSceneButtonEvent");
    registry.add<RetryButtonEvents>("RetryButtonEvents");
    registry.add<levelmanager>("levelmanager");
    registry.add<setlevelstar>("setlevelstar");
    registry.add<UImanager>("UImanager");
    registry.add<DataManager>("DataManager");
}

}  // namespace progress
