// The login screen: asks once per installation for acceptance of the user
// agreement in a pop-up panel, remembers it in "Useragree", then shows the
// login button (bound in the scene to ADManager.login).
//
// States: asking (panel up, button hidden) until yes; ready (button shown).
// A refusal quits and is not remembered, so the panel comes back next launch.
#pragma once

#include "platform/core/component.h"

namespace frontend {

class LoginManager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef loginbutton;
    platform::ObjectRef firstpanel;  // the agreement panel

    static constexpr float kPanelStartScale = 0.01f;
    static constexpr float kPanelSeconds = 1.f;  // real time: plays while the game is paused

    int useragree = 0;  // "Useragree" as read when the screen started

    void start() override;

    void protocollink();
    void privatelink();
    void yes();
    void no();

    template <class V>
    void fields(V& v) {
        v("loginbutton", loginbutton);
        v("firstpanel", firstpanel);
    }
    template <class V>
    void methods(V& v) {
        v("protocollink", &LoginManager::protocollink);
        v("privatelink", &LoginManager::privatelink);
        v("yes", &LoginManager::yes);
        v("no", &LoginManager::no);
    }
};

}  // namespace frontend
