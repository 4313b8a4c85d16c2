// Shows an interface element only for some of the publisher's distribution
// channels. Half a second of game time after its scene starts, it reads the
// channel id that ADManager stored and sets the element active or inactive;
// nothing watches the stored value after that, so an id the SDK reports
// later counts from the next start of the scene.
#pragma once

#include "platform/core/component.h"
#include "platform/core/refs.h"

#include <string>

namespace draviksdk {

class showbaseonid : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef uiobj;  // the element shown or hidden
    std::string id;             // the channel id as last read
    bool isforbutton = false;   // true: the one-channel list; false: the three-channel list

    static constexpr float kDelaySeconds = 0.5f;  // game time, so a paused start waits

    void start() override;

    template <class V>
    void fields(V& v) {
        v("uiobj", uiobj);
        v("id", id);
        v("isforbutton", isforbutton);
    }
    template <class V>
    void methods(V& v) {
        v("setstatus", &showbaseonid::setstatus);
    }

private:
    void setstatus();
};

}  // namespace draviksdk
