// What the player sees of the progress flags: the level-select buttons that
// completed levels unlock, the stars of one level, and the next-level
// buttons of a play scene's panels. They only read the store and only ever
// unlock or colour; a scene reload starts again from the scene's own look.
#pragma once

#include "platform/core/component.h"
#include "platform/core/field_types.h"
#include "platform/core/math.h"
#include "platform/core/ui_components.h"
#include "progress/stored_keys.h"

#include <string>
#include <string_view>

namespace progress {

// The level-select screen. `level1`..`level10` hold "level0".."level9" as
// read when the screen was created; button `l`i is unlocked while `level`i
// is 1 (so "level8" and "level9" unlock nothing). Each button carries an
// Image and a Button, both disabled by the scene, and a child "enable" with
// the Image of the locked look.
class levelmanager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef l1, l2, l3, l4, l5, l6, l7, l8;

    int level1 = 0, level2 = 0, level3 = 0, level4 = 0, level5 = 0;
    int level6 = 0, level7 = 0, level8 = 0, level9 = 0, level10 = 0;

    void awake() override;
    void update() override;

    template <class V>
    void fields(V& v) {
        v("l1", l1);
        v("l2", l2);
        v("l3", l3);
        v("l4", l4);
        v("l5", l5);
        v("l6", l6);
        v("l7", l7);
        v("l8", l8);
    }
};

// Reads a scene's three task flags into `c.task1`..`c.task3` and gives the
// star of each flag that is 1 `c.starcolor` (the level-select stars and the
// play scene's panel stars alike).
template <class C>
void colourEarnedStars(C& c, const platform::SettingsStore& store, std::string_view scene) {
    c.task1 = read(store, kTask1, scene);
    c.task2 = read(store, kTask2, scene);
    c.task3 = read(store, kTask3, scene);
    if (c.task1 == 1) c.star1->color = c.starcolor;
    if (c.task2 == 1) c.star2->color = c.starcolor;
    if (c.task3 == 1) c.star3->color = c.starcolor;
}

// The three stars of one level: a star whose task flag is 1 takes
// `starcolor`; the others keep the scene's colour.
class setlevelstar : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    std::string scenename;
    platform::Color starcolor{1, 1, 1, 1};
    platform::CompRef<platform::Image> star1, star2, star3;

    int task1 = 0, task2 = 0, task3 = 0;

    void awake() override;

    template <class V>
    void fields(V& v) {
        v("scenename", scenename);
        v("starcolor", starcolor);
        v("star1", star1);
        v("star2", star2);
        v("star3", star3);
    }
};

// The next-level buttons of a play scene's panels: unlocked each time the
// panel is enabled once the current scene's task 1 has been earned. Each
// carries a Button and a child "NONNEXT" with the Image of the locked look.
class UImanager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef next1, next2;

    int lockstatus = 0;

    void onEnable() override;

    template <class V>
    void fields(V& v) {
        v("next1", next1);
        v("next2", next2);
    }
};

}  // namespace progress
