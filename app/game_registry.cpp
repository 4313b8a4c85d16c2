#include "app/game_registry.h"

#include "app/dev_components.h"

namespace app {

void registerAllComponents(platform::ComponentRegistry& registry) {
    platform::registerCoreComponents(registry);
    registerDevComponents(registry);
}

}  // namespace app
