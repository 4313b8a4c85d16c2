// The start screen: the user agreement and privacy policy as links, and a
// yes (on to the login screen) and a no (quit). It keeps no state, so it
// looks the same on every launch, whatever was accepted before.
#pragma once

#include "platform/core/component.h"

namespace frontend {

class StartManager : public platform::Component {
public:
    void protocollink();
    void privatelink();
    void yes();
    void no();

    template <class V>
    void methods(V& v) {
        v("protocollink", &StartManager::protocollink);
        v("privatelink", &StartManager::privatelink);
        v("yes", &StartManager::yes);
        v("no", &StartManager::no);
    }
};

}  // namespace frontend
