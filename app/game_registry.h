// Every component type that scene files may name: the engine's own and the game's.
#pragma once

#include "platform/core/component_registry.h"

namespace app {

void registerAllComponents(platform::ComponentRegistry& registry);

}  // namespace app
