/*
 * Gathers the component registrations of the engine, this folder, the game's modules and the SDK
 * in one call. listComponents fills its registry here, so a module added to the list shows up
 * there too.
 */
#include "app/game_registry.h"

#include "app/dev_components.h"
#include "frontend/register.h"
#include "gameplay/register.h"
#include "level_objects/register.h"
#include "progress/register.h"
#include "sdk/register.h"

namespace app {

void registerAllComponents(platform::ComponentRegistry& registry) {
    platform::registerCoreComponents(registry);
    registerDevComponents(registry);
    gameplay::registerComponents(registry);
    level_objects::registerComponents(registry);
    progress::registerComponents(registry);
    frontend::registerComponents(registry);
    draviksdk::registerComponents(registry);
}

}  // namespace app
