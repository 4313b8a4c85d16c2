#include "gameplay/time_count_manager.h"

#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "platform/core/ui_components.h"
#include "progress/stored_keys.h"

#include <cstdio>

namespace gameplay {

void timecountmanager::start() {
    timecount = 0;
    timecountui = world().find("timecount");
    platform::requireComponent<platform::Text>(timecountui).text.clear();
}

void timecountmanager::update() {
    if (isstop) return;
    timecount += engine().time().deltaTime;
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(timecount));
    platform::requireComponent<platform::Text>(timecountui).text.assign(buffer, static_cast<std::size_t>(n));
}

void timecountmanager::stopcount() {
    isstop = true;
    progress::write(engine().store(), progress::kTimecount, timecount);
}

}  // namespace gameplay
