/*
 * Passes each SDK request through three objects made on first use: the DravikSDK facade,
 * DravikImp, which logs most requests, and DravikAndroidSupport, which calls a Java method on the
 * current activity. Requests return nothing; answers come back through the message receiver that
 * setListener installs under the listener's object name. attach must run before the first request,
 * because the bridge takes the interop and the activity when it is constructed. Without either of
 * them, requests have no effect.
 */
#include "sdk/dravik_sdk.h"

#include <span>
#include <string_view>
#include <vector>

namespace draviksdk {

namespace {

constexpr std::string_view kPlayerClass = "com/velnor/app/VelnorPlayer";
constexpr std::string_view kActivityField = "currentActivity";

// Borrowed, not owned: the log must outlive its use here. While it is null, debug() and error() do
// nothing.
platform::Log* g_log = nullptr;
std::unique_ptr<DravikSDK> g_sdk;
std::unique_ptr<DravikImp> g_imp;
std::unique_ptr<DravikAndroidSupport> g_bridge;

void debug(const std::string& text) {
    if (g_log) g_log->debug(text);
}
void error(const std::string& text) {
    if (g_log) g_log->error(text);
}

// An absent text ends its part of a log line at the equals sign.
std::string shown(const MaybeText& text) { return text.value_or(std::string()); }

// Hands the optional on as it is, so an absent text stays distinct from an empty one, a difference
// that shown() drops for the log.
platform::JavaArg arg(const MaybeText& text) { return platform::JavaArg::stringOrNull(text); }

// The eleven listener operations, the only methods Java may call: the
// listener's other public methods (a login, an advert) are the game's own.
std::vector<std::string> listenerOperations(DravikSDKListener& listener) {
    std::vector<std::string> names;
    // Takes the place of a method visitor: it keeps the name and ignores the member pointer passed
    // with it.
    auto collect = [&](const char* name, auto) { names.emplace_back(name); };
    // `methods` is a template and so cannot be virtual. Called on the base class, it does not
    // reach the wider list in ADManager, which adds login and showAD.
    listener.DravikSDKListener::methods(collect);
    return names;
}

}  // namespace

// Swaps only the log; unlike attach, it keeps the three objects.
void setLog(platform::Log* log) { g_log = log; }

// Dropping the three objects makes the next request build a new bridge that reads the interop set
// here. References from an earlier getInstance() are dangling afterwards, and with a new interop
// the listener must be registered again.
void attach(platform::AndroidInterop* interop, platform::Log* log) {
    g_sdk.reset();
    g_imp.reset();
    g_bridge.reset();
    g_log = log;
    platform::setCurrentAndroidInterop(interop);
}

// With a null interop the next bridge finds no activity, so its calls do nothing.
void resetForTesting() { attach(nullptr, nullptr); }

// --- the Android bridge -------------------------------------------------------

DravikAndroidSupport& DravikAndroidSupport::getInstance() {
    if (!g_bridge) g_bridge.reset(new DravikAndroidSupport());
    return *g_bridge;
}

DravikAndroidSupport::DravikAndroidSupport() : interop_(platform::currentAndroidInterop()) {
    // Read once, at construction. If there is no activity at that moment, this bridge stays
    // without one until attach replaces it.
    if (interop_) ao = interop_->getStaticObjectField(kPlayerClass, kActivityField);
    if (ao && !*ao) ao.reset();  // a null object is no activity
}

// Returns silently when there is no activity. The span only views the argument list, which lives
// until the caller's full expression ends and so covers the Java call.
void DravikAndroidSupport::call(const char* method, std::initializer_list<platform::JavaArg> args) {
    if (!ao || !interop_) return;
    interop_->callVoid(*ao, method, std::span<const platform::JavaArg>(args.begin(), args.size()));
}

void DravikAndroidSupport::setListener(DravikSDKListener* listener) {
    if (!listener) {
        error("set DravikSDKListener error, listener is null");
        return;
    }
    // The name is read at registration, so renaming the object afterwards does not update what
    // Java was told.
    const std::string& name = listener->gameObject().name();
    debug("gameObject is " + name);
    if (!ao || !interop_) {
        error("setListener error, current activity is null");
        return;
    }
    // Java gets the name to address and the receiver is set up under the same name; the two must
    // match for answers to arrive. The receiver also gets the list of methods that may be called.
    call("SDK_SetListener", {platform::JavaArg::string(name)});
    interop_->setMessageReceiver({name, listenerOperations(*listener)});
}

void DravikAndroidSupport::login() { call("SDK_Login", {platform::JavaArg::string("DEFAULT")}); }
// Logout and exit are separate Java methods, though both take the same role text.
void DravikAndroidSupport::logout(const MaybeText& gameUserInfoJson) { call("SDK_Logout", {arg(gameUserInfoJson)}); }
void DravikAndroidSupport::exit(const MaybeText& gameUserInfoJson) { call("SDK_Exit", {arg(gameUserInfoJson)}); }

void DravikAndroidSupport::pay(const MaybeText& payType, std::int32_t payMoney, const MaybeText& productName,
                               const MaybeText& productId, const MaybeText& extra, const MaybeText& gameUserInfoJson) {
    // The order here is the parameter order of the Java method, with the integer in second place;
    // a swap of two texts would still compile.
    call("SDK_Pay", {arg(payType), platform::JavaArg::integer(payMoney), arg(productName), arg(productId), arg(extra),
                     arg(gameUserInfoJson)});
}

// The Java names here have no SDK_ prefix, unlike SDK_Login or SDK_Pay. They are plain strings, so
// the compiler does not check them.
void DravikAndroidSupport::getGameServerList() { call("getGameServerList", {}); }
void DravikAndroidSupport::checkSingleOrder() { call("checkSingleOrder", {}); }

void DravikAndroidSupport::gameRoleLogin(const MaybeText& gameUserInfoJson) {
    call("SDK_GameRoleLogin", {arg(gameUserInfoJson)});
}

void DravikAndroidSupport::submitExtendData(const MaybeText& type, const MaybeText& gameUserInfoJson) {
    call("SDK_SubmitExtendData", {arg(type), arg(gameUserInfoJson)});
}

void DravikAndroidSupport::showAd(const MaybeText& type, const MaybeText& gamepositionsId) {
    call("showAd", {arg(type), arg(gamepositionsId)});
}

void DravikAndroidSupport::jumpLeisureSubject() { call("jumpLeisureSubject", {}); }
void DravikAndroidSupport::getChannelId() { call("getChannelId", {}); }

// --- the dispatch layer -------------------------------------------------------

DravikImp& DravikImp::Instance() {
    if (!g_imp) g_imp.reset(new DravikImp());
    return *g_imp;
}

// Not logged in this layer, since the bridge writes its own lines for it.
void DravikImp::setListener(DravikSDKListener* listener) { DravikAndroidSupport::getInstance().setListener(listener); }

void DravikImp::login() {
    debug("DravikImp - login");
    DravikAndroidSupport::getInstance().login();
}

void DravikImp::logout(const MaybeText& gameUserInfoJson) {
    // Logged before forwarding, so the request shows in the log even when the bridge has no
    // activity to call.
    debug("DravikImp - logout(): gameUserInfoJson=" + shown(gameUserInfoJson));
    DravikAndroidSupport::getInstance().logout(gameUserInfoJson);
}

// Forwards without a log line, unlike logout above.
void DravikImp::exit(const MaybeText& gameUserInfoJson) { DravikAndroidSupport::getInstance().exit(gameUserInfoJson); }

void DravikImp::pay(const MaybeText& payType, std::int32_t payMoney, const MaybeText& productName,
                    const MaybeText& productId, const MaybeText& extra, const MaybeText& gameUserInfoJson) {
    // A payMoney of 600 without a product name logs "payMoney=600,productName=,productId=" and so
    // on.
    debug("DravikImp - Pay(): payType=" + shown(payType) + ",payMoney=" + std::to_string(payMoney) +
          ",productName=" + shown(productName) + ",productId=" + shown(productId) + ",extra=" + shown(extra) +
          ",gameUserInfoJson=" + shown(gameUserInfoJson));
    DravikAndroidSupport::getInstance().pay(payType, payMoney, productName, productId, extra, gameUserInfoJson);
}

void DravikImp::getGameServerList() {
    debug("DravikImp - GetGameServerList()");
    DravikAndroidSupport::getInstance().getGameServerList();
}

void DravikImp::checkSingleOrder() {
    debug("DravikImp - CheckSingleOrder()");
    DravikAndroidSupport::getInstance().checkSingleOrder();
}

void DravikImp::gameRoleLogin(const MaybeText& gameUserInfoJson) {
    debug("DravikImp - GameRoleLogin(): gameUserInfoJson=" + shown(gameUserInfoJson));
    DravikAndroidSupport::getInstance().gameRoleLogin(gameUserInfoJson);
}

void DravikImp::submitExtendData(const MaybeText& type, const MaybeText& gameUserInfoJson) {
    debug("DravikImp - SubmitExtendData(): type=" + shown(type) + ",gameUserInfoJson=" + shown(gameUserInfoJson));
    DravikAndroidSupport::getInstance().submitExtendData(type, gameUserInfoJson);
}

void DravikImp::showAd(const MaybeText& type, const MaybeText& gamepositionsId) {
    debug("DravikImp - ShowAd(): type=" + shown(type) + ",gamepositionsId=" + shown(gamepositionsId));
    DravikAndroidSupport::getInstance().showAd(type, gamepositionsId);
}

void DravikImp::jumpLeisureSubject() {
    debug("DravikImp - jumpLeisureSubject(): ");
    DravikAndroidSupport::getInstance().jumpLeisureSubject();
}

void DravikImp::getChannelId() {
    debug("DravikImp - getChannelId(): ");
    DravikAndroidSupport::getInstance().getChannelId();
}

// --- the facade ---------------------------------------------------------------

DravikSDK& DravikSDK::getInstance() {
    // The facade methods below pass their arguments on unchanged. They fetch DravikImp anew on
    // each call and keep no reference, so attach can drop it between requests. A new operation
    // needs a method in all three layers.
    if (!g_sdk) g_sdk.reset(new DravikSDK());
    return *g_sdk;
}

void DravikSDK::setListener(DravikSDKListener* listener) { DravikImp::Instance().setListener(listener); }
void DravikSDK::login() { DravikImp::Instance().login(); }
void DravikSDK::logout(const MaybeText& gameUserInfoJson) { DravikImp::Instance().logout(gameUserInfoJson); }
void DravikSDK::exit(const MaybeText& gameUserInfoJson) { DravikImp::Instance().exit(gameUserInfoJson); }
void DravikSDK::pay(const MaybeText& payType, std::int32_t payMoney, const MaybeText& productName,
                    const MaybeText& productId, const MaybeText& extra, const MaybeText& gameUserInfoJson) {
    DravikImp::Instance().pay(payType, payMoney, productName, productId, extra, gameUserInfoJson);
}
void DravikSDK::getGameServerList() { DravikImp::Instance().getGameServerList(); }
void DravikSDK::checkSingleOrder() { DravikImp::Instance().checkSingleOrder(); }
void DravikSDK::gameRoleLogin(const MaybeText& gameUserInfoJson) {
    DravikImp::Instance().gameRoleLogin(gameUserInfoJson);
}
void DravikSDK::submitExtendData(const MaybeText& type, const MaybeText& gameUserInfoJson) {
    DravikImp::Instance().submitExtendData(type, gameUserInfoJson);
}
// The outcome arrives later, in the listener's showAdCb.
void DravikSDK::showAd(const MaybeText& type, const MaybeText& gamepositionsId) {
    DravikImp::Instance().showAd(type, gamepositionsId);
}
void DravikSDK::jumpLeisureSubject() { DravikImp::Instance().jumpLeisureSubject(); }
// Returns no id; the listener's getChannelIdCb receives it.
void DravikSDK::getChannelId() { DravikImp::Instance().getChannelId(); }

}  // namespace draviksdk
