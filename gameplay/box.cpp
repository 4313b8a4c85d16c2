/*
 * Drives the player's box: each tap throws it toward a surface found by raycast, and a weak force
 * scaled by frame time drifts it between taps. Collisions lead to playerdead, while triggers
 * handle the level's end and the doors. The first death opens a dialog, from which reborn runs a
 * countdown and realreborn returns control under brief protection; a second death ends the game.
 * ifcolliderthedoor is the shared freeze flag: while it is set, by a door or by a death, update
 * takes no taps and adds no drift.
 */
#include "gameplay/box.h"

#include "gameplay/game_manager.h"
#include "gameplay/level_table.h"
#include "gameplay/sound_manger.h"
#include "gameplay/time_count_manager.h"
#include "level_objects/coin.h"
#include "platform/core/engine.h"
#include "platform/core/physics_components.h"
#include "platform/core/require.h"
#include "progress/life_manager.h"
#include "progress/stored_keys.h"

namespace gameplay {

using platform::Vec3;

void Box::start() {
    YellowlineRenderer = &platform::requireComponent<platform::LineRenderer>(gameObject());
    YellowlineRenderer->setPositionCount(2);
    YellowlineRenderer->setEnabled(false);
    hipos = transform().position();
    direction2 = {};
    gamemanager = world().find("gamemanager");
    soundmanager = world().find("soundmanager");
    progress::write(engine().store(), progress::kCoins, 0);
    ifcolliderthedoor = isreborned = isplayerdead = false;
}

// The freeze test comes first, so a frozen box also hides its line. A press over the UI is not a
// tap.
void Box::update() {
    if (ifcolliderthedoor) {
        YellowlineRenderer->setEnabled(false);
        return;
    }
    const platform::Input& input = engine().input();
    if (input.getMouseButtonDown(0) && !input.isPointerOverUI()) tap();

    // The drift comes from the frame, scaled by its time, so a paused game has none.
    const float dt = engine().time().deltaTime;
    const float up = descending() ? kDriftYDescending : kDriftY;
    platform::requireComponent<platform::Rigidbody>(gameObject())
        .addForce({kDriftX * dt * static_cast<float>(leftorright), up * dt, 0});

    // The far end stays at the last point a tap's ray hit, while the near end follows the box.
    YellowlineRenderer->setPosition(0, transform().position());
    YellowlineRenderer->setPosition(1, targetpos);
}

void Box::tap() {
    auto& body = platform::requireComponent<platform::Rigidbody>(gameObject());
    // centerpos and the door leave the body kinematic, so it must be dynamic again before the
    // force below can move it.
    body.setKinematic(false);
    platform::requireComponent<GameManager>(gamemanager).GameStartHint();
    YellowlineRenderer->setEnabled(true);
    // Old speed is dropped so that successive taps do not add up.
    body.setVelocity({});

    const Vec3 position = transform().position();
    const float aimY = descending() ? position.y - kAimBelowDescending : position.y + kAimAbove;
    // x is a world coordinate, not an offset from the box; only y is relative to it. The sign
    // flips after this use, so with leftorright at 1 the tap aims at kAimX and the drift then runs
    // with -1 until the next tap.
    hipos = {static_cast<float>(leftorright) * kAimX, aimY, 0};
    leftorright = -leftorright;
    const Vec3 aim = (hipos - position).normalized();

    const auto hit = engine().physics().raycast(position, aim, kRayLength, layermask);
    // With no surface in range the tap still stops the box and turns the drift, but adds no force
    // and keeps the old targetpos.
    if (!hit) return;
    targetpos = hit->point;
    direction2 = (hit->point - position).normalized();
    body.addForce({direction2.x * kTapForceX, descending() ? kTapForceYDescending : kTapForceY, 0});
    platform::requireComponent<SoundManger>(soundmanager).PlayColliderSound();
}

void Box::onCollisionEnter(const platform::Collision& collision) {
    if (isprotect) return;
    if (collision.compareTag("dart")) return;  // counted by the dart counter
    playerdead();
}

void Box::onTriggerEnter(platform::Collider& other) {
    const platform::GameObject& hit = other.gameObject();
    auto& manager = platform::requireComponent<GameManager>(gamemanager);
    // A level with a coin goal ends here whatever was touched, so its doors have no effect. With a
    // goal of 5, reaching the end with 5 coins finishes the level and with 4 loses it.
    if (const int coinGoal = coinGoalOf(engine().sceneName()); coinGoal > 0) {
        if (!hit.compareTag("terminalpoint")) return;
        if (platform::requireComponent<level_objects::coinmanager>(gameObject()).coincount >= coinGoal) {
            reachedEnd_ = true;
            manager.GameFinish();
            engine().destroy(gameObject(), kEndRemovalSeconds);
        } else {
            manager.GameOver();
            engine().destroy(gameObject());
            progress::write(engine().store(), progress::kCoins, 1);
        }
        return;
    }
    if (hit.compareTag("terminalpoint")) {
        if (auto* clock = gameObject().getComponent<timecountmanager>()) clock->stopcount();
        // Set before the delayed removal, since the box can still collide meanwhile and playerdead
        // must then ignore it.
        reachedEnd_ = true;
        manager.GameFinish();
        engine().destroy(gameObject(), kEndRemovalSeconds);
    } else if (hit.compareTag("door")) {
        other.gameObject().setActive(false);
        ifcolliderthedoor = true;
        if (transform().position().y > kDoorResetY) {
            transform().setPosition({0, kDoorResetY, 0});
            platform::requireComponent<platform::Rigidbody>(gameObject()).setKinematic(true);
            invokecolliderthedoor();
        }
    }
}

void Box::invokecolliderthedoor() { invoke("colliderthedoor", kDoorFreezeSeconds); }

void Box::colliderthedoor() { ifcolliderthedoor = false; }

void Box::playerdead() {
    // Further contacts during one death count once.
    if (isplayerdead || reachedEnd_) return;
    isplayerdead = true;
    ifcolliderthedoor = true;
    auto& sounds = platform::requireComponent<SoundManger>(soundmanager);
    sounds.PlayerDeadSound();
    sounds.PlayerDeadSound2();
    auto& manager = platform::requireComponent<GameManager>(gamemanager);
    manager.Deadparticle();
    if (isreborned) {
        // Game over first: it still reads the box's coin counter.
        manager.GameOver();
        engine().destroy(gameObject());
        return;
    }
    showreborndialog();
    // Set at the first death, not at the revival itself, so the next call that passes the guard
    // goes straight to game over.
    isreborned = true;
}

void Box::showreborndialog() {
    platform::requireComponent<progress::LifeManager>(world().find("LifeManager")).showcontinusDialog();
}

void Box::reborn() {
    engine().log().debug("------------------");
    engine().log().debug("开始复活");
    centerpos();
    countdownpanel->setActive(true);
    // The countdown runs in real seconds, so it does not depend on timeScale, which realreborn
    // sets back to 1.
    startRoutine(InvokeRealtime(&Box::realreborn, kCountdownSeconds));
}

void Box::centerpos() {
    YellowlineRenderer->setEnabled(false);
    auto& body = platform::requireComponent<platform::Rigidbody>(gameObject());
    body.setVelocity({});
    body.setKinematic(true);
    const Vec3 position = transform().position();
    const auto& physics = engine().physics();
    const auto left = physics.raycast(position, {-1, 0, 0}, kRayLength, layermask);
    const auto right = physics.raycast(position, {1, 0, 0}, kRayLength, layermask);
    // A side without a hit counts as distance 0. With 3 to the left and 1 to the right, x moves by
    // -(3 - 1) * 0.5 = -1, leaving 2 on each side; with only a left hit at 4 it moves by -2,
    // halfway to that surface.
    const float dL = left ? left->distance : 0.f;
    const float dR = right ? right->distance : 0.f;
    transform().setPosition({position.x - (dL - dR) * 0.5f, position.y, position.z});
}

void Box::realreborn() {
    isplayerdead = false;
    ifcolliderthedoor = false;
    countdownpanel->setActive(false);
    engine().time().timeScale = 1;
    isprotect = true;
    invoke("removeprotect", kProtectSeconds);
}

void Box::removeprotect() {
    isprotect = false;
    engine().log().debug("------------------");
    engine().log().debug("复活成功");
}

void Box::truedead() {
    engine().log().debug("------------------");
    engine().log().debug("用户没达成复活奖励，游戏结束");
    engine().time().timeScale = 1;
    // Game over first: it still reads the box's coin counter.
    platform::requireComponent<GameManager>(gamemanager).GameOver();
    engine().destroy(gameObject());
}

// The coroutine keeps only a pointer to this box, which must outlive the wait. A null action just
// waits.
platform::Routine Box::InvokeRealtime(void (Box::*action)(), float seconds) {
    co_await platform::waitForSecondsRealtime(seconds);
    if (action) (this->*action)();
}

}  // namespace gameplay
