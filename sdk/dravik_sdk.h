// The bridge to the publisher's channel SDK, a Java library that runs in the
// game's Android activity. Three thin layers, each a single instance that
// lives for the process:
//
//   DravikSDK             the facade the game calls (only ADManager does)
//   DravikImp             writes a debug-log line per request, then forwards
//   DravikAndroidSupport  calls the SDK's Java methods by name on the activity
//
// Calls go out and return nothing; every answer comes back later as a JSON
// text that Java sends to the registered listener's scene object, which the
// engine delivers between frames as a call by name (DravikSDKListener).
// Registering a listener makes its object the interop's message receiver,
// with the eleven listener operations as the only methods Java may call.
//
// Texts pass through unchanged: no layer parses or checks them. An absent
// text (an optional without a value) reaches Java as null. The layers reach
// Java through platform::currentAndroidInterop() and write to the log given
// to setLog(); both are set once at start-up, before the first request.
#pragma once

#include "platform/core/android_interop.h"
#include "platform/core/component.h"
#include "platform/core/log.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace draviksdk {

// A text that may be absent (Java's null).
using MaybeText = std::optional<std::string>;

// Where the dispatch layer and the bridge write their lines. Without a log,
// the lines are dropped; the requests still go out.
void setLog(platform::Log* log);

// Starts the bridge afresh on an Android runtime and a log, as a new process
// would: the three single instances are forgotten and the next request builds
// them on `interop`. A game session calls it when it opens and, with nothing,
// when it closes, so no instance outlives the runtime it holds.
void attach(platform::AndroidInterop* interop, platform::Log* log);

// attach(nullptr, nullptr), for tests.
void resetForTesting();

// The receiver of the SDK's answers: a component whose scene object's name is
// what the SDK is given. Each operation takes the JSON text that Java sent.
class DravikSDKListener : public platform::Component {
public:
    virtual void initCb(std::string message) = 0;
    virtual void loginCb(std::string message) = 0;
    virtual void logoutCb(std::string message) = 0;
    virtual void floatLogoutCb(std::string message) = 0;
    virtual void floatAccountChangeCb(std::string message) = 0;
    virtual void payCb(std::string message) = 0;
    virtual void serverListCb(std::string message) = 0;
    virtual void checkSingleOrderCb(std::string message) = 0;
    virtual void exitCb(std::string message) = 0;
    virtual void showAdCb(std::string message) = 0;
    virtual void getChannelIdCb(std::string message) = 0;

    // The eleven operations by name, for a subclass's methods() list: Java's
    // messages arrive as calls by these names.
    template <class V>
    void methods(V& v) {
        v("initCb", &DravikSDKListener::initCb);
        v("loginCb", &DravikSDKListener::loginCb);
        v("logoutCb", &DravikSDKListener::logoutCb);
        v("floatLogoutCb", &DravikSDKListener::floatLogoutCb);
        v("floatAccountChangeCb", &DravikSDKListener::floatAccountChangeCb);
        v("payCb", &DravikSDKListener::payCb);
        v("serverListCb", &DravikSDKListener::serverListCb);
        v("checkSingleOrderCb", &DravikSDKListener::checkSingleOrderCb);
        v("exitCb", &DravikSDKListener::exitCb);
        v("showAdCb", &DravikSDKListener::showAdCb);
        v("getChannelIdCb", &DravikSDKListener::getChannelIdCb);
    }
};

// The Android bridge. Takes the current activity once, when it is built, and
// keeps it for the process (also if the activity is recreated). Without an
// activity, registration logs an error and every other request does nothing.
class DravikAndroidSupport {
public:
    static DravikAndroidSupport& getInstance();
    ~DravikAndroidSupport();
    DravikAndroidSupport(const DravikAndroidSupport&) = delete;
    DravikAndroidSupport& operator=(const DravikAndroidSupport&) = delete;

    void setListener(DravikSDKListener* listener);
    void login();
    void logout(const MaybeText& gameUserInfoJson);
    void exit(const MaybeText& gameUserInfoJson);
    void pay(const MaybeText& payType, std::int32_t payMoney, const MaybeText& productName, const MaybeText& productId,
             const MaybeText& extra, const MaybeText& gameUserInfoJson);
    void getGameServerList();
    void checkSingleOrder();
    void gameRoleLogin(const MaybeText& gameUserInfoJson);
    void submitExtendData(const MaybeText& type, const MaybeText& gameUserInfoJson);
    void showAd(const MaybeText& type, const MaybeText& gamepositionsId);
    void jumpLeisureSubject();
    void getChannelId();

    // The current activity, as taken at construction.
    const std::optional<platform::JavaObject>& activity() const { return ao; }

private:
    DravikAndroidSupport();
    void call(const char* method, std::initializer_list<platform::JavaArg> args);

    platform::AndroidInterop* interop_ = nullptr;
    std::optional<platform::JavaObject> ao;
};

// The dispatch layer: one debug-log line for most requests, then the bridge.
class DravikImp {
public:
    static DravikImp& Instance();
    DravikImp(const DravikImp&) = delete;
    DravikImp& operator=(const DravikImp&) = delete;

    void setListener(DravikSDKListener* listener);
    void login();
    void logout(const MaybeText& gameUserInfoJson);
    void exit(const MaybeText& gameUserInfoJson);
    void pay(const MaybeText& payType, std::int32_t payMoney, const MaybeText& productName, const MaybeText& productId,
             const MaybeText& extra, const MaybeText& gameUserInfoJson);
    void getGameServerList();
    void checkSingleOrder();
    void gameRoleLogin(const MaybeText& gameUserInfoJson);
    void submitExtendData(const MaybeText& type, const MaybeText& gameUserInfoJson);
    void showAd(const MaybeText& type, const MaybeText& gamepositionsId);
    void jumpLeisureSubject();
    void getChannelId();

private:
    DravikImp() = default;
};

// The facade: each operation forwards unchanged to the dispatch layer.
class DravikSDK {
public:
    static DravikSDK& getInstance();
    DravikSDK(const DravikSDK&) = delete;
    DravikSDK& operator=(const DravikSDK&) = delete;

    void setListener(DravikSDKListener* listener);
    void login();
    void logout(const MaybeText& gameUserInfoJson);
    void exit(const MaybeText& gameUserInfoJson);
    void pay(const MaybeText& payType, std::int32_t payMoney, const MaybeText& productName, const MaybeText& productId,
             const MaybeText& extra, const MaybeText& gameUserInfoJson);
    void getGameServerList();
    void checkSingleOrder();
    void gameRoleLogin(const MaybeText& gameUserInfoJson);
    void submitExtendData(const MaybeText& type, const MaybeText& gameUserInfoJson);
    void showAd(const MaybeText& type, const MaybeText& gamepositionsId);
    void jumpLeisureSubject();
    void getChannelId();

private:
    DravikSDK() = default;
};

}  // namespace draviksdk
