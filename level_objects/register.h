/*
 * Declares the call that adds the level-object components to a registry.
 */
#pragma once

#include "platform/core/component_registry.h"

namespace level_objects {
void registerComponents(platform::ComponentRegistry& registry);
}
