/*
 * Handles coin pick-ups from both sides: the coin destroys itself, while the counter on the box
 * updates its label, plays the sound and stores the running count. The two handlers may run in
 * either order. BestCoint() then compares the run with the stored best.
 */
#include "level_objects/coin.h"

#include "gameplay/number_text.h"
#include "gameplay/sound_manger.h"
#include "platform/core/engine.h"
#include "platform/core/physics_components.h"
#include "platform/core/require.h"
#include "progress/stored_keys.h"

namespace level_objects {

using gameplay::showNumber;

void coin::onTriggerEnter(platform::Collider&) { engine().destroy(gameObject()); }

void coinmanager::start() {
    engine().gameServices().signIn();
    coinsnumber = progress::read(engine().store(), progress::kBestcoinnumber);
    // Shows the best of earlier runs; pick-ups change only the other label.
    showNumber(*bestscore, coinsnumber);
    coincountui = world().find("coincount");
    coincount = 0;
}

void coinmanager::onTriggerEnter(platform::Collider& other) {
    platform::GameObject& hit = other.gameObject();
    if (!hit.compareTag("coin")) return;
    ++coincount;
    showNumber(platform::requireComponent<platform::Text>(coincountui), coincount);
    platform::requireComponent<gameplay::SoundManger>(sound).coincollider();
    progress::write(engine().store(), progress::kCurrentcoins, coincount);
    if (!hit.isDestroyed()) hit.setActive(false);  // the coin may have removed itself first
}

void coinmanager::BestCoint() {
    // A tie is no new best: with 12 stored, 12 coins stop here and 13 go on.
    if (coincount <= coinsnumber) return;
    platform::SettingsStore& store = engine().store();
    // Raising the best first makes a repeated call with the same count return early, so it is
    // reported once.
    coinsnumber = coincount;
    progress::write(store, progress::kBestcoinnumber, coinsnumber);
    engine().gameServices().signIn();
    engine().gameServices().reportScore(kLeaderboard, coinsnumber);
}

}  // namespace level_objects
