/*
 * Turns the player's height into a progress percentage every frame and settles what an attempt
 * leaves behind when it ends. GameOver stores the percentage reached and mutes the music, while
 * GameFinish tests the level's tasks, writes its unlock flag and stores 100. Both colour the stars
 * from the store and leave it to a delayed call to open their panels, which start has hidden.
 * reloadscenequick stores deadcount before loading the scene, so that the next start can read it
 * back.
 */
#include "gameplay/game_manager.h"

#include "frontend/music.h"
#include "gameplay/finish_rules.h"
#include "gameplay/level_table.h"
#include "gameplay/number_text.h"
#include "level_objects/coin.h"
#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "progress/level_select.h"
#include "progress/stored_keys.h"

#include <algorithm>
#include <cmath>

namespace gameplay {

namespace {

constexpr float kFloorStart = 400.f;  // the descending level's lowest point starts far above
constexpr float kPopupDelay = 0.1f;
// The tap hint goes once the percentage shown reaches this.
constexpr std::string_view kTapHintGoneAt = "20%";

// Toward zero. A scene's level height may be zero (0 / 0 is NaN, counted as
// none) or tiny (the quotient then saturates rather than overflow an int).
int truncated(float value) {
    // Tested first because clamp passes NaN through, and converting NaN to an int is undefined.
    if (std::isnan(value)) return 0;
    constexpr float kBelow2To31 = 2147483520.f;  // the largest float an int holds
    return static_cast<int>(std::trunc(std::clamp(value, -2147483648.f, kBelow2To31)));
}

// Scaled before dividing: a height that is a whole percentage gives exactly
// that number, where dividing first can land just below it (53 of 100 gave
// 52.99..., shown as 52%).
float percentOf(float part, float whole) { return part * 100.f / whole; }

}  // namespace

void GameManager::start() {
    deadcount = progress::read(engine().store(), progress::kDeadcount);
    // Left at 0, the lowest point would read as 100% before the box had moved; from here, the
    // first tracked position below 400 replaces it.
    playerminpos.y = kFloorStart;
    engine().time().targetFrameRate = 60;
    gameover->setActive(false);
    gamefinished->setActive(false);
    gametaskpanel->setActive(false);
    boxdeadparticle->setActive(false);
    addlifepanel->setActive(false);
    BGmusic = world().find(frontend::kMusicObject);
    // Undoes the mute that GameOver sets, in case the music object outlives the scene.
    platform::requireComponent<platform::AudioSource>(BGmusic).mute = false;
    if (isCoinLevel(engine().sceneName())) {
        gameoverhint = world().find("gameoverhint");
        gameoverhint->setActive(false);
    }
}

void GameManager::update() {
    // Runs before the hint test, which reads the text this call has just written.
    trackHeight();
    coinn = progress::read(engine().store(), progress::kCoins);
    if (level_.tapHint(engine()) && percent->text == kTapHintGoneAt) destroyTapHint();
}

void GameManager::trackHeight() {
    // Without a player object the last known position stands, so the percentage holds still.
    if (const platform::GameObject* player = Player.get()) playernowpos = player->transform().position();
    if (!level_.descending(engine())) {
        // The best height counts, so falling back does not lower the percentage: with sumheight
        // 50, a best of 20 shows 40%.
        if (playernowpos.y > playermaxpos.y) playermaxpos = playernowpos;
        currentlevelpercent = truncated(std::min(percentOf(playermaxpos.y, sumheight), 100.f));
        showNumber(*percent, currentlevelpercent, "%");
    } else {
        if (playernowpos.y < playerminpos.y) playerminpos = playernowpos;
        // Progress here is the height already lost: with sumheight 50, a lowest point of 30 gives
        // 20 * 100 / 50 = 40%. The cap at 100 applies to the text only, not to
        // currentlevelpercent.
        const float raw = percentOf(sumheight - playerminpos.y, sumheight);
        currentlevelpercent = truncated(raw);
        showNumber(*percent, truncated(std::min(raw, 100.f)), "%");
    }
}

// The hint may already be gone (it goes at 20% and again at game over).
void GameManager::destroyTapHint() {
    taphint = world().find("taphint");
    if (platform::GameObject* hint = taphint.get()) engine().destroy(*hint);
}

void GameManager::GameStartHint() { gamestarthint->setActive(false); }

void GameManager::Deadparticle() {
    // Needs the player object to exist still, as the particle is moved to its position before
    // being switched on.
    boxdeadparticle->transform().setPosition(Player->transform().position());
    boxdeadparticle->setActive(true);
}

void GameManager::GameOver() {
    const std::string& scene = engine().sceneName();
    progress::write(engine().store(), progress::kPercent, scene, currentlevelpercent);
    if (showsTapHint(scene)) destroyTapHint();
    if (isCoinLevel(scene)) platform::requireComponent<level_objects::coinmanager>(Player).BestCoint();
    platform::requireComponent<platform::AudioSource>(BGmusic).mute = true;
    setstar();
    invoke("popupGameoverMenu", kPopupDelay);
}

void GameManager::popupGameoverMenu() {
    if (coinn == 1) gameoverhint->setActive(true);
    gameover->setActive(true);
    addlifepanel->setActive(true);
}

void GameManager::GameFinish() {
    deadcount = 0;
    invoke("popupGameFinish", kPopupDelay);
    platform::SettingsStore& store = engine().store();
    const std::string& scene = engine().sceneName();
    if (const FinishRule* rule = finishRuleFor(scene)) {
        const auto unlock = [&] {
            progress::write(store, progress::kLevelFlags[static_cast<std::size_t>(rule->unlockFlag)], 1);
        };
        if (rule->unlockBeforeTask1) unlock();
        progress::write(store, progress::kTask1, scene, 1);
        // Task 3 is tested only once task 2 has passed: on level2, 105 coins earn task 2 alone and
        // 110 earn both.
        if (taskEarned(rule->task2, store)) {
            progress::write(store, progress::kTask2, scene, 1);
            if (taskEarned(rule->task3, store)) progress::write(store, progress::kTask3, scene, 1);
        }
        if (!rule->unlockBeforeTask1) unlock();
        if (rule->coinLevel()) platform::requireComponent<level_objects::coinmanager>(Player).BestCoint();
        engine().gameServices().signIn();
        if (!rule->achievement.empty()) engine().gameServices().reportProgress(rule->achievement, 100.0);
    }
    progress::write(store, progress::kPercent, scene, 100);
    // Comes last because the stars are coloured from the store that the lines above have written.
    setstar();
}

void GameManager::popupGameFinish() {
    gamefinished->setActive(true);
    gametaskpanel->setActive(true);
    addlifepanel->setActive(true);
}

void GameManager::setstar() { progress::colourEarnedStars(*this, engine().store(), engine().sceneName()); }

void GameManager::initstar() {
    initcurrentlevelpercent = progress::read(engine().store(), progress::kPercent, engine().sceneName());
    // Each return leaves the later stars as they are: 85 colours the first two, 49 none.
    if (initcurrentlevelpercent < 50) return;
    star1->color = starcolor;
    if (initcurrentlevelpercent < 80) return;
    star2->color = starcolor;
    if (initcurrentlevelpercent < 100) return;
    star3->color = starcolor;
}

void GameManager::backtomainmenu() { engine().loadScene("levelselect"); }

void GameManager::reloadscenequick() {
    progress::write(engine().store(), progress::kDeadcount, deadcount);
    engine().loadScene(engine().sceneBuildIndex());
}

}  // namespace gameplay
