// `velnor components`: every component type a scene file may name, with the
// fields it may set (their form and the value when left out) and the methods
// that buttons, delayed calls and scripts may call by name. Read from the
// registry, so it says exactly what the loader accepts.
#pragma once

#include "platform/core/component_registry.h"

#include <ostream>

namespace app {

void printComponents(const platform::ComponentRegistry& registry, std::ostream& out);
int listComponents();

}  // namespace app
