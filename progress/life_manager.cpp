/*
 * Keeps a life count and the moment from which the next life is timed, both mirrored in the store.
 * awake grants what fell due while the game was closed, update then polls at most five times a
 * second, and spending or gaining a life restarts the timing. The dialogs share adtype: a submit
 * sets it before asking for the advert, and addlife reads it to choose between lives and a revive.
 */
#include "progress/life_manager.h"

#include "gameplay/box.h"
#include "gameplay/number_text.h"
#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "progress/stored_keys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace progress {

namespace {
constexpr float kPopupStartScale = 0.01f;
constexpr float kPopupSeconds = 0.5f;
constexpr const char* kFull = "已满";
constexpr const char* kNoLives = "没有体力了";
constexpr const char* kFreeLives = "免费体力";
}  // namespace

void LifeManager::awake() {
    platform::SettingsStore& store = engine().store();
    lastTime = readLasttime(store, engine().clock());
    if (const auto parsed = platform::parseLocalTime(lastTime)) {
        lastMoment_ = *parsed;
    } else {
        // Unreadable: count from now, in memory only; the next spend, reward
        // or granted life writes a good moment.
        platform::Log& log = engine().log();
        if (log.firstTime("unreadable lasttime " + lastTime))
            log.error("stored \"lasttime\" \"" + platform::logValue(lastTime) +
                      "\" is not a time; lives are counted from now");
        lastMoment_ = std::chrono::floor<std::chrono::seconds>(engine().clock().now());
        lastTime = platform::formatLocalTime(lastMoment_);
    }
    life = read(store, kLife);
    if (life >= maxlife) return;
    const long long seconds = elapsedSeconds();
    if (seconds < 600) return;  // a single due life comes with the first regular check
    // Life 3 after 1550 s: 1550 / 300 is 5, so life becomes 8, and the 50 s left over are dropped
    // when the clock restarts. The sum is clamped as long long, so a very long absence cannot
    // overflow int.
    life = static_cast<int>(std::min<long long>(maxlife, life + seconds / 300));
    storeLife();
    restartClock();
}

// Whole seconds, like the stored moments: a part second must neither shorten
// the countdown nor show 00:00 before the life is due.
long long LifeManager::elapsedSeconds() {
    dateTimenow = engine().clock().now();
    const auto diff = std::chrono::duration_cast<std::chrono::seconds>(dateTimenow - lastMoment_);
    return std::abs(diff.count());  // a moment in the future (clock set back) counts too
}

void LifeManager::restartClock() {
    lastMoment_ = std::chrono::floor<std::chrono::seconds>(engine().clock().now());
    lastTime = platform::formatLocalTime(lastMoment_);
    write(engine().store(), kLasttime, lastTime);
}

void LifeManager::storeLife() { write(engine().store(), kLife, life); }

void LifeManager::update() {
    timecount += engine().time().deltaTime;
    if (timecount < kRefreshSeconds) return;
    timecount = 0;
    // Drawn before checktime, so a life granted below shows at the next refresh.
    if (platform::Text* text = lifetext.get()) gameplay::showNumber(*text, life);
    if (life < maxlife) {
        // checktime must run even when there is no countdown text, because it also grants the
        // life.
        showCountdown(checktime());
    } else if (platform::Text* text = timesspantext.get()) {
        text->text = kFull;
    }
}

void LifeManager::showCountdown(float secondsLeft) {
    platform::Text* text = timesspantext.get();
    if (!text) return;
    const int whole = secondsLeft > 0 ? static_cast<int>(secondsLeft) : 0;
    char buffer[16];
    // checktime returns at most 300, so the longest text is "05:00" and n stays below the buffer
    // size.
    const int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d", whole / 60, whole % 60);
    text->text.assign(buffer, static_cast<std::size_t>(n));
}

float LifeManager::checktime() {
    // After 299.9 s the elapsed count is 299, which leaves 1 and shows 00:01; at 300 the result is
    // 0 and the life is granted.
    const float r = kSecondsPerLife - static_cast<float>(elapsedSeconds());
    if (r > 0) return r;
    // One life per call, whatever the excess: at 310 s the result is -10, shown as 00:00, and
    // timing starts again from now.
    life = std::min(maxlife, life + 1);
    restartClock();
    storeLife();
    return r;
}

// Returns the lives left, so 0 means the last life was spent and only -1 means there was none to
// spend.
int LifeManager::removelife() {
    if (life < 1) {
        life = 0;
        showaddlifeDialog();
        return -1;
    }
    --life;
    restartClock();
    storeLife();
    return life;
}

void LifeManager::addlife() {
    if (adtype == 1) {
        continusDialogclose();
        platform::requireComponent<gameplay::Box>(world().findWithTag("Player")).reborn();
    } else if (adtype == 0) {
        // At 9 of 10 lives the two extra give 10, not 11.
        life = std::min(maxlife, life + kAdvertLives);
        storeLife();
        restartClock();
    }
}

void LifeManager::popup(platform::GameObject& root) {
    // Shrunk before it is activated, so the panel is not shown at full size first.
    root.transform().localScale = {kPopupStartScale, kPopupStartScale, kPopupStartScale};
    root.setActive(true);
    engine().tweens().scaleTo(world(), root.id(), {1, 1, 1}, kPopupSeconds, platform::Ease::EaseOutExpo, true);
}

void LifeManager::showaddlifeDialog() {
    addlifetitletext->text = kNoLives;
    popup(*addlifepanel);
}

void LifeManager::showviewadDialog() {
    addlifetitletext->text = kFreeLives;
    popup(*addlifepanel);
}

void LifeManager::showcontinusDialog() {
    engine().time().timeScale = 0;
    popup(*continuspanel);
}

void LifeManager::askForAdvert(const char* placement, const char* what) {
    platform::GameObject& ads = world().find("ADManager").require();
    const std::string_view text(placement);
    engine().callMethod(ads, "showAD", {text, true, this});
    engine().log().debug("----------------");
    engine().log().debug(std::string(what) + platform::formatLocalTime(engine().clock().now()));
}

void LifeManager::viewadDialogsubmit() {
    addlifepanel->setActive(false);
    adtype = 0;
    askForAdvert("pos_1", "发送增加体力视频广告请求 ");
}

void LifeManager::viewadDialogcancel() { addlifepanel->setActive(false); }

void LifeManager::continusDialogsubmit() {
    // The panel stays open and game time stays stopped until addlife closes the dialog or it is
    // cancelled.
    adtype = 1;
    askForAdvert("pos_2", "发送复活视频广告请求 ");
}

void LifeManager::continusDialogcancel() {
    engine().time().timeScale = 1;
    continuspanel->setActive(false);
    platform::requireComponent<gameplay::Box>(world().find("playerbody")).truedead();
}

void LifeManager::continusDialogclose() {
    engine().time().timeScale = 1;
    continuspanel->setActive(false);
}

void LifeManager::moregames() {
    platform::GameObject& ads = world().find("ADManager").require();
    engine().callMethod(ads, "moregames");
}

}  // namespace progress
