/*
 * Declares the one call that adds the frontend's components to a registry.
 */
#pragma once

#include "platform/core/component_registry.h"

namespace frontend {
void registerComponents(platform::ComponentRegistry& registry);
}
