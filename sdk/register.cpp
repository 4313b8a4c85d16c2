/*
 * Binds the type names that scene files use to two component classes.
 */
#include "sdk/register.h"

#include "sdk/ad_manager.h"
#include "sdk/showbaseonid.h"

namespace draviksdk {

void registerComponents(platform::ComponentRegistry& registry) {
    registry.add<ADManager>("ADManager");
    registry.add<showbaseonid>("showbaseonid");
}

}  // namespace draviksdk
