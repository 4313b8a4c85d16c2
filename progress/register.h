/*
 * Declares the single call that adds the progress components to a registry.
 */
#pragma once

#include "platform/core/component_registry.h"

namespace progress {
void registerComponents(platform::ComponentRegistry& registry);
}
