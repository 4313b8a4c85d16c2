// A development aid: forces the game's time scale every frame, whatever else
// set it (the revive dialog's pause included), and saves one screenshot per
// frame while left Shift is held, as "screenshot_<n>_<random>.png" one folder
// above the data folder, n counting from 0.
#pragma once

#include "platform/core/component.h"

#include <string>

namespace gameplay {

class TimeScale : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    float timescale = 0.5f;
    bool screenshot = false;  // a screenshot is due this frame
    int sshotnum = 0;         // number of the next screenshot

    void update() override;

    template <class V>
    void fields(V& v) {
        v("timescale", timescale);
        v("screenshot", screenshot);
        v("sshotnum", sshotnum);
    }
};

}  // namespace gameplay
