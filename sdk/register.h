#pragma once

#include "platform/core/component_registry.h"

namespace draviksdk {
// The SDK listener "ADManager" and the channel-gated "showbaseonid".
void registerComponents(platform::ComponentRegistry& registry);
}  // namespace draviksdk
