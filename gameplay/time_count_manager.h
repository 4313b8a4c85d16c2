// The level clock of a timed level: counts scaled play time, shows it to a
// tenth of a second, and is stopped and stored when the box reaches the end.
#pragma once

#include "platform/core/component.h"

namespace gameplay {

class timecountmanager : public platform::Component {
public:
    float timecount = 0;
    platform::ObjectRef timecountui;
    bool isstop = false;

    void start() override;
    void update() override;
    void stopcount();

    template <class V>
    void methods(V& v) {
        v("stopcount", &timecountmanager::stopcount);
    }

private:
    char separator_ = '.';  // the device's, looked up at start
};

}  // namespace gameplay
