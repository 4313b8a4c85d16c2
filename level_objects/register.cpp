/*
 * Enters each component of this namespace into a registry under a string that matches its class
 * name, odd spellings included. The caller owns the registry.
 */
#include "level_objects/register.h"

#include "level_objects/bubble.h"
#include "level_objects/coin.h"
#include "level_objects/darts.h"
#include "level_objects/decorations.h"
#include "level_objects/doors.h"
#include "level_objects/elastic_line.h"
#include "level_objects/fading.h"
#include "level_objects/underline.h"

namespace level_objects {

void registerComponents(platform::ComponentRegistry& registry) {
    registry.add<coin>("coin");
    registry.add<coinmanager>("coinmanager");
    registry.add<spawn>("spawn");
    registry.add<dartmove>("dartmove");
    // The string is a key in its own right: renaming the class does not change it, so the two have
    // to be kept in step by hand.
    registry.add<dratmanager>("dratmanager");
    registry.add<DoorTriggerManager>("DoorTriggerManager");
    registry.add<doorhidetrigger>("doorhidetrigger");
    registry.add<BubbleTrigger>("BubbleTrigger");
    registry.add<LineTrigger>("LineTrigger");
    registry.add<ShipWoogle>("ShipWoogle");
    registry.add<Float>("Float");
    registry.add<RemoveAfter>("RemoveAfter");
    registry.add<Number>("Number");
    registry.add<Underline>("Underline");
    registry.add<fading>("fading");
}

}  // namespace level_objects
