// The manager of a play scene: panels at the start, the progress percentage
// every frame, the start hint, the death particle, game over, the finish with
// its stars, and the way back to the level-select screen.
#pragma once

#include "gameplay/level_table.h"
#include "platform/core/component.h"
#include "platform/core/ui_components.h"

namespace gameplay {

class GameManager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef Player;
    float sumheight = 50;
    platform::CompRef<platform::Text> percent;
    platform::ObjectRef gamestarthint;
    platform::ObjectRef boxdeadparticle;
    platform::ObjectRef gameover, gamefinished, gametaskpanel, addlifepanel;
    platform::Color starcolor{1, 0.85f, 0.2f, 1};
    platform::CompRef<platform::Image> star1, star2, star3;

    platform::Vec3 playernowpos{};
    platform::Vec3 playermaxpos{};
    platform::Vec3 playerminpos{};
    platform::ObjectRef BGmusic;
    platform::ObjectRef gameoverhint;
    platform::ObjectRef taphint;
    int coinn = 0;
    int deadcount = 0;
    int currentlevelpercent = 0;
    int task1 = 0, task2 = 0, task3 = 0;
    int initcurrentlevelpercent = 0;

    void start() override;
    void update() override;

    void GameStartHint();
    void Deadparticle();
    void GameOver();
    void GameFinish();
    void backtomainmenu();

    template <class V>
    void fields(V& v) {
        v("Player", Player);
        v("sumheight", sumheight);
        v("percent", percent);
        v("gameover", gameover);
        v("gamefinished", gamefinished);
        v("gametaskpanel", gametaskpanel);
        v("addlifepanel", addlifepanel);
        v("gamestarthint", gamestarthint);
        v("boxdeadparticle", boxdeadparticle);
        v("starcolor", starcolor);
        v("star1", star1);
        v("star2", star2);
        v("star3", star3);
    }
    template <class V>
    void methods(V& v) {
        v("GameStartHint", &GameManager::GameStartHint);
        v("Deadparticle", &GameManager::Deadparticle);
        v("GameOver", &GameManager::GameOver);
        v("GameFinish", &GameManager::GameFinish);
        v("popupGameoverMenu", &GameManager::popupGameoverMenu);
        v("popupGameFinish", &GameManager::popupGameFinish);
        v("setstar", &GameManager::setstar);
        v("initstar", &GameManager::initstar);
        v("backtomainmenu", &GameManager::backtomainmenu);
        v("reloadscenequick", &GameManager::reloadscenequick);
    }

private:
    void trackHeight();
    void destroyTapHint();
    void popupGameoverMenu();
    void popupGameFinish();
    void setstar();
    void initstar();
    void reloadscenequick();

    CurrentLevelRule level_;
};

}  // namespace gameplay
