// Coins: a coin goes as soon as anything enters it; the box's counter counts
// the coins it takes, stores the count after every pick-up, and keeps and
// reports the best count.
#pragma once

#include "platform/core/component.h"
#include "platform/core/ui_components.h"

namespace level_objects {

class coin : public platform::Component {
public:
    void onTriggerEnter(platform::Collider& other) override;
};

class coinmanager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef sound;
    platform::CompRef<platform::Text> bestscore;

    static constexpr const char* kLeaderboard = "bestcoins";

    int coincount = 0;
    platform::ObjectRef coincountui;
    int coinsnumber = 0;

    void start() override;
    void onTriggerEnter(platform::Collider& other) override;
    void BestCoint();

    template <class V>
    void fields(V& v) {
        v("sound", sound);
        v("bestscore", bestscore);
    }
    template <class V>
    void methods(V& v) {
        v("BestCoint", &coinmanager::BestCoint);
    }
};

}  // namespace level_objects
