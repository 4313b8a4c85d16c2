// The revive countdown: 3, 2, 1 on real time while the game may be paused.
// The box hides the panel when it releases itself.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace gameplay {

class CountDown : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef num3, num2, num1;

    void onEnable() override;

    template <class V>
    void fields(V& v) {
        v("num3", num3);
        v("num2", num2);
        v("num1", num1);
    }

private:
    void show(bool three, bool two, bool one);
    void shownum3() { show(true, false, false); }
    void shownum2() { show(false, true, false); }
    void shownum1() { show(false, false, true); }
    platform::Routine InvokeRealtime(void (CountDown::*action)(), float seconds);
};

}  // namespace gameplay
