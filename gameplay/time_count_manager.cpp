/*
 * Runs the level clock: start() zeroes it and finds its label, update() adds each frame's time and
 * redraws the label, and stopcount() ends the counting and stores the total.
 */
#include "gameplay/time_count_manager.h"

#include "gameplay/number_text.h"
#include "platform/core/engine.h"
#include "platform/core/number_format.h"
#include "platform/core/require.h"
#include "platform/core/ui_components.h"
#include "progress/stored_keys.h"

namespace gameplay {

void timecountmanager::start() {
    timecount = 0;
    timecountui = world().find("timecount");
    separator_ = platform::deviceDecimalSeparator();
    platform::requireComponent<platform::Text>(timecountui).text.clear();
}

void timecountmanager::update() {
    if (isstop) return;
    timecount += engine().time().deltaTime;
    showTenths(platform::requireComponent<platform::Text>(timecountui), timecount, separator_);
}

void timecountmanager::stopcount() {
    // From here update() returns at once, so the label keeps its last value.
    isstop = true;
    // The unrounded float is stored: 12.34 goes to the store while the label reads 12.3.
    progress::write(engine().store(), progress::kTimecount, timecount);
}

}  // namespace gameplay
