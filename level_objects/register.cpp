#include "level_objects/register.h"

#include "level_objects/coin.h"

namespace level_objects {

void registerComponents(platform::ComponentRegistry& registry) {
    registry.add<coin>("coin");
    registry.add<coinmanager>("coinmanager");
}

}  // namespace level_objects
