/*
 * Declares the call that enters the gameplay components in a component registry.
 */
#pragma once

#include "platform/core/component_registry.h"

namespace gameplay {
void registerComponents(platform::ComponentRegistry& registry);
}
