// The game's only user of the SDK: it registers as the listener of the SDK's
// answers, starts the login and reports the role, turns the back key into the
// SDK's exit question, asks for rewarded adverts on behalf of LifeManager and
// decodes their outcome, opens the publisher's more-games page and keeps the
// channel id in the settings store.
//
// It sits on the object "ADManager", which survives scene changes; every scene
// reaches it by that name, and that name is what the SDK answers to.
//
// SDK messages are outside input. A handler parses its message without
// throwing; a message that is not JSON, lacks a member or holds it with
// another type stops the handler where it is, and what was done stays done.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/refs.h"
#include "sdk/dravik_sdk.h"

#include <optional>
#include <string>

namespace draviksdk {

// The role the game reports to the SDK, all texts.
struct GameRoleInfo {
    std::string roleId;
    std::string roleName;
    std::string userLevel;
    std::string roleCTime;
    std::string gameServerId;
    std::string gameServerName;
    std::string vipLevel;
    std::string balance;
    std::string partyName;
};

// One JSON object with the nine fields in order, no whitespace, and every
// character outside printable ASCII written as \uXXXX (upper-case hex, UTF-16
// code units, so code points above U+FFFF become a surrogate pair).
std::string toJson(const GameRoleInfo& role);

// Seconds from 1970-01-01 00:00:00 to a local calendar moment, rounded to the
// nearest second with halves to even, in decimal. No time zone is involved:
// two devices showing the same local time give the same text.
std::string secondsSince1970(platform::LocalTime localTime);

class ADManager : public DravikSDKListener {
public:
    GameRoleInfo roleInfo;
    std::optional<std::string> roleInfoJson;  // absent until the first successful login
    bool isgotreward = false;                 // the advert in progress has earned its reward

    // The listener that survives scene changes: the first one created.
    static ADManager* Instance() { return instance_.get(); }

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void login();
    void logout();
    void showAD(std::string posstring);
    void moregames();

    void initCb(std::string message) override;
    void loginCb(std::string message) override;
    void logoutCb(std::string message) override;
    void floatLogoutCb(std::string message) override;
    void floatAccountChangeCb(std::string message) override;
    void payCb(std::string message) override;
    void serverListCb(std::string message) override;
    void checkSingleOrderCb(std::string message) override;
    void exitCb(std::string message) override;
    void showAdCb(std::string message) override;
    void getChannelIdCb(std::string message) override;

    template <class V>
    void methods(V& v) {
        DravikSDKListener::methods(v);
        v("login", &ADManager::login);
        v("logout", &ADManager::logout);
        v("showAD", &ADManager::showAD);
        v("moregames", &ADManager::moregames);
    }

private:
    void tellLifeManager(const char* method);

    // A handle, so a destroyed instance reads as none.
    static platform::CompRef<ADManager> instance_;
};

}  // namespace draviksdk
