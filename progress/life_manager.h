// Lives: at most ten, one spent per level started, one back every 300 s of
// wall-clock time (also while the game is closed), two more for a rewarded
// advert. Also the two offer dialogs: extra lives and the revive.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/component.h"
#include "platform/core/ui_components.h"

#include <string>

namespace progress {

class LifeManager : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    platform::ObjectRef addlifepanel;
    platform::ObjectRef continuspanel;
    platform::CompRef<platform::Text> timesspantext;  // optional
    platform::CompRef<platform::Text> lifetext;       // optional
    platform::CompRef<platform::Text> addlifetitletext;

    static constexpr float kSecondsPerLife = 300.f;
    static constexpr float kRefreshSeconds = 0.2f;
    static constexpr int kAdvertLives = 2;

    int life = 0;
    int maxlife = 10;
    platform::LocalTime dateTimenow{};
    std::string lastTime;
    float timecount = 0;
    int adtype = 0;

    void awake() override;
    void update() override;

    float checktime();
    int removelife();
    void addlife();
    void addlifefail() {}
    void showaddlifeDialog();
    void showviewadDialog();
    void viewadDialogsubmit();
    void viewadDialogcancel();
    void showcontinusDialog();
    void continusDialogsubmit();
    void continusDialogcancel();
    void continusDialogclose();
    void moregames();

    template <class V>
    void fields(V& v) {
        v("addlifepanel", addlifepanel);
        v("continuspanel", continuspanel);
        v("timesspantext", timesspantext);
        v("lifetext", lifetext);
        v("addlifetitletext", addlifetitletext);
    }
    template <class V>
    void methods(V& v) {
        v("checktime", &LifeManager::checktime);
        v("removelife", &LifeManager::removelife);
        v("addlife", &LifeManager::addlife);
        v("addlifefail", &LifeManager::addlifefail);
        v("showaddlifeDialog", &LifeManager::showaddlifeDialog);
        v("showviewadDialog", &LifeManager::showviewadDialog);
        v("viewadDialogsubmit", &LifeManager::viewadDialogsubmit);
        v("viewadDialogcancel", &LifeManager::viewadDialogcancel);
        v("showcontinusDialog", &LifeManager::showcontinusDialog);
        v("continusDialogsubmit", &LifeManager::continusDialogsubmit);
        v("continusDialogcancel", &LifeManager::continusDialogcancel);
        v("continusDialogclose", &LifeManager::continusDialogclose);
        v("moregames", &LifeManager::moregames);
    }

private:
    long long elapsedSeconds();
    void restartClock();
    void storeLife();
    void popup(platform::GameObject& root);
    void askForAdvert(const char* placement, const char* what);
    void showCountdown(float secondsLeft);

    // lastTime parsed once, so the frequent check does not parse text.
    platform::LocalSeconds lastMoment_{};
};

}  // namespace progress
