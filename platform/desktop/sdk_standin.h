// The publisher's SDK as it behaves for the game, for desktops and headless
// runs, where no Java runs. It is an AndroidInterop: the game's bridge reads
// the activity from it and calls the SDK's methods on it by name, and it
// answers by posting messages to the listener object registered last
// ("SDK_SetListener"):
//
//   SDK_Login      loginCb {"code":0,"data":{"dvOpenId":"<open id>"}} at once;
//                  the open id is kept in <dataDir>/sdk-standin-openid.txt,
//                  made on the first login ("desktop-" + 16 hex digits) and
//                  reused by every later run on the same folder; the file is
//                  replaced whole, never left half-written
//   getChannelId   getChannelIdCb {"code":0,"data":"{\"channelId\":\"<id>\"}"}
//                  at once, with the channel id of the settings
//   showAd         the advert "plays" for advertSeconds of real time (counted
//                  by tick()), then showAdCb {"code":0} and {"code":3}; closed
//                  early through its close button (shown after
//                  kCloseButtonSeconds; a press anywhere else does nothing)
//                  it sends {"code":3} alone. A request while one plays is
//                  ignored.
//   SDK_Exit       the exit question is pending until answerExit(): exitCb
//                  {"code":0} (confirmed) or {"code":1}; with autoConfirmExit
//                  the answer is {"code":0} at once
//   SDK_GameRoleLogin, jumpLeisureSubject   written to the debug log
//   anything else  written to the debug log and ignored
//
// Manual mode (setAutomatic(false)) gives no answer of its own: login, channel
// id and adverts get none, an advert in play is dropped, and exit questions
// stay pending for answerExit(). deliver() posts any message by hand.
//
// Debug-log lines begin "sdk stand-in: ". Nothing here blocks or starts a
// thread; the open id file is read and written on the first login only.
#pragma once

#include "platform/core/android_interop.h"
#include "platform/core/log.h"
#include "platform/core/ui_components.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct SdkStandInSettings {
    std::string channelId = "desktop";
    double advertSeconds = 3.0;  // real time an advert plays
    bool autoConfirmExit = false;
    bool automatic = true;
    // Seeds the open id made on the first login; none: a random one.
    std::optional<std::uint64_t> openIdSeed;
};

class SdkStandIn : public AndroidInterop {
public:
    static constexpr std::string_view kOpenIdFile = "sdk-standin-openid.txt";
    static constexpr std::string_view kPlayerClass = "com/velnor/app/VelnorPlayer";
    static constexpr std::string_view kActivityField = "currentActivity";
    // The advert's close button, in screen coordinates: it appears after
    // kCloseButtonSeconds in the top right corner, or in the top left one when
    // the player's last press during the advert was near the right one, so a
    // player tapping on at one spot cannot close the advert by accident.
    static constexpr ScreenRect kCloseRight{456, 24, 60, 60};
    static constexpr ScreenRect kCloseLeft{24, 24, 60, 60};
    static constexpr float kCloseClearance = 60;
    static constexpr double kCloseButtonSeconds = 1.0;

    SdkStandIn(Log& log, std::filesystem::path dataDir, SdkStandInSettings settings = {});

    std::optional<JavaObject> getStaticObjectField(std::string_view className, std::string_view field) override;
    void callVoid(JavaObject target, std::string_view method, std::span<const JavaArg> args) override;
    void tick(double realSeconds) override;

    void setAutomatic(bool automatic);
    bool automatic() const { return settings_.automatic; }

    // For the presentation layer: an advert in play and its remaining time.
    bool advertPlaying() const { return advertPlaying_; }
    double advertSecondsLeft() const { return advertPlaying_ ? advertLeft_ : 0.0; }
    bool closeButtonShown() const;
    const ScreenRect& closeButton() const { return closeLeft_ ? kCloseLeft : kCloseRight; }
    // The player closes the advert before its end with its close button:
    // code 3 alone. False when none plays or the button is not shown yet.
    bool closeAdvertEarly();
    // A press on the screen while an advert plays: on the shown close button
    // it closes the advert early, anywhere else it does nothing. True when
    // it closed the advert.
    bool pressAdvert(float x, float y);

    bool exitPending() const { return exitPending_; }
    // Answers the pending exit question; false when none is pending.
    bool answerExit(bool confirm);

    // Posts a message to the registered listener; false (and an error line)
    // when none is registered yet.
    bool deliver(std::string method, std::string json);
    // The object name of the last registration; empty before the first.
    const std::string& listenerName() const { return listener_; }

    // The stable open id, read from the data folder or made there.
    const std::string& openId();

private:
    void answerAdvert(bool rewarded);
    std::string makeOpenId();

    Log& log_;
    std::filesystem::path dataDir_;
    SdkStandInSettings settings_;
    std::string listener_;
    std::string openId_;
    bool advertPlaying_ = false;
    double advertLeft_ = 0;
    double advertShown_ = 0;  // real seconds it has played
    bool closeLeft_ = false;
    float lastPressX_ = -1, lastPressY_ = -1;  // the player's last press during the advert
    bool exitPending_ = false;
};

}  // namespace platform
