// The SDK bridge: every facade request reaches its Java method on the
// activity with its arguments in order (nulls for absent texts, an int for
// the amount) and writes its dispatch line; registration by object name; no
// activity and no listener; Java's messages reaching the listener by name.
#include "sdk/dravik_sdk.h"
#include "support/engine_fixture.h"
#include "support/recording_listener.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {
namespace {

using draviksdk::DravikSDK;

// Spares the table below a longer call for each plain text argument.
JavaArg text(const char* t) { return JavaArg::string(t); }
// A default JavaArg stands for Java's null, which is not equal to an empty text.
const JavaArg kNull{};

// The Java side is played by a recorder: requests end up in its calls, and messages posted to its
// inbox come back to the engine during a frame.
class SdkBridge : public EngineFixture {
protected:
    SdkBridge() {
        // The facade is one instance for the whole process and remembers the activity it has read,
        // so state left by an earlier test would otherwise carry over.
        draviksdk::resetForTesting();
        setCurrentAndroidInterop(&java);
        draviksdk::setLog(&log);
        interop = &java;
        // Lets the world build the listener as a component, which gives it an object whose name
        // can be registered.
        registry.add<RecordingListener>("RecordingListener");
    }
    ~SdkBridge() override {
        // The recorder is a member of this class and is destroyed before the base fixture, so the
        // engine has to be shut down here, while the interop it points to still exists.
        shutdown();
        draviksdk::resetForTesting();
    }

    // The component is added before the object is activated. The world owns both, so the reference
    // is good only as long as the object lives.
    RecordingListener& listenerOn(const std::string& objectName) {
        GameObject& o = world().createObject(objectName, nullptr, true);
        auto& probe = world().addComponent<RecordingListener>(o);
        world().activate(o);
        return probe;
    }

    RecordingInterop java;
};

// One facade call and what must come of it: a single Java call with this method and these
// arguments in this order, and either one debug line or none.
struct RequestCase {
    const char* name;
    std::function<void(DravikSDK&)> request;
    // Empty for exit, which reaches Java without writing a line.
    std::optional<std::string> line;  // the dispatch layer's debug line, if any
    const char* method;
    std::vector<JavaArg> args;
};

const std::string kRole = R"({"roleId":"u1","partyName":"\u65E0"})";

// An absent text and an empty one look alike in the debug line but not in the call: nullopt
// arrives as null and "" as an empty text. The smallest int is written as -2147483647 - 1 because
// 2147483648 alone does not fit an int.
std::vector<RequestCase> requestCases() {
    return {
        {"login", [](DravikSDK& s) { s.login(); }, "DravikImp - login", "SDK_Login", {text("DEFAULT")}},
        {"logout",
         [](DravikSDK& s) { s.logout(kRole); },
         "DravikImp - logout(): gameUserInfoJson=" + kRole,
         "SDK_Logout",
         {JavaArg::string(kRole)}},
        {"logout without role",
         [](DravikSDK& s) { s.logout(std::nullopt); },
         "DravikImp - logout(): gameUserInfoJson=",
         "SDK_Logout",
         {kNull}},
        {"exit", [](DravikSDK& s) { s.exit(kRole); }, std::nullopt, "SDK_Exit", {JavaArg::string(kRole)}},
        {"exit without role", [](DravikSDK& s) { s.exit(std::nullopt); }, std::nullopt, "SDK_Exit", {kNull}},
        {"pay",
         [](DravikSDK& s) { s.pay("wxpay", 600, "60 gems", "gems_60", "order-7", kRole); },
         "DravikImp - Pay(): payType=wxpay,payMoney=600,productName=60 gems,productId=gems_60,extra=order-7,"
         "gameUserInfoJson=" +
             kRole,
         "SDK_Pay",
         {text("wxpay"), JavaArg::integer(600), text("60 gems"), text("gems_60"), text("order-7"),
          JavaArg::string(kRole)}},
        {"pay with absent texts and a negative amount",
         [](DravikSDK& s) { s.pay(std::nullopt, -2147483647 - 1, "x", std::nullopt, "", std::nullopt); },
         "DravikImp - Pay(): payType=,payMoney=-2147483648,productName=x,productId=,extra=,gameUserInfoJson=",
         "SDK_Pay",
         {kNull, JavaArg::integer(-2147483647 - 1), text("x"), kNull, text(""), kNull}},
        {"getGameServerList",
         [](DravikSDK& s) { s.getGameServerList(); },
         "DravikImp - GetGameServerList()",
         "getGameServerList",
         {}},
        {"checkSingleOrder",
         [](DravikSDK& s) { s.checkSingleOrder(); },
         "DravikImp - CheckSingleOrder()",
         "checkSingleOrder",
         {}},
        {"gameRoleLogin",
         [](DravikSDK& s) { s.gameRoleLogin(kRole); },
         "DravikImp - GameRoleLogin(): gameUserInfoJson=" + kRole,
         "SDK_GameRoleLogin",
         {JavaArg::string(kRole)}},
        {"gameRoleLogin with raw UTF-8",
         [](DravikSDK& s) { s.gameRoleLogin("{\"partyName\":\"无\"}"); },
         "DravikImp - GameRoleLogin(): gameUserInfoJson={\"partyName\":\"无\"}",
         "SDK_GameRoleLogin",
         {text("{\"partyName\":\"无\"}")}},
        {"submitExtendData",
         [](DravikSDK& s) { s.submitExtendData("levelUp", kRole); },
         "DravikImp - SubmitExtendData(): type=levelUp,gameUserInfoJson=" + kRole,
         "SDK_SubmitExtendData",
         {text("levelUp"), JavaArg::string(kRole)}},
        {"showAd",
         [](DravikSDK& s) { s.showAd("rewardAD", "pos_1"); },
         "DravikImp - ShowAd(): type=rewardAD,gamepositionsId=pos_1",
         "showAd",
         {text("rewardAD"), text("pos_1")}},
        {"jumpLeisureSubject",
         [](DravikSDK& s) { s.jumpLeisureSubject(); },
         "DravikImp - jumpLeisureSubject(): ",
         "jumpLeisureSubject",
         {}},
        {"getChannelId", [](DravikSDK& s) { s.getChannelId(); }, "DravikImp - getChannelId(): ", "getChannelId", {}},
    };
}

TEST_F(SdkBridge, EveryRequestCallsItsJavaMethodWithItsArgumentsAndWritesItsLine) {
    for (const RequestCase& c : requestCases()) {
        SCOPED_TRACE(c.name);
        // Each request starts from a fresh bridge that has read no activity, so no case can lean
        // on one before it. The interop and the log are set again after the reset, in the same
        // order as in the constructor.
        draviksdk::resetForTesting();
        setCurrentAndroidInterop(&java);
        draviksdk::setLog(&log);
        java.calls.clear();
        log.entries.clear();

        c.request(DravikSDK::getInstance());

        // Asserted before the call is indexed below. It also shows that a request makes no further
        // call to Java.
        ASSERT_EQ(java.calls.size(), 1u);
        EXPECT_EQ(java.calls[0].target, *java.activity);
        EXPECT_EQ(java.calls[0].method, c.method);
        EXPECT_EQ(java.calls[0].args, c.args);
        // The whole list is compared, so a second debug line would fail the case as surely as a
        // wrong one.
        EXPECT_EQ(debugLines(), c.line ? std::vector<std::string>{*c.line} : std::vector<std::string>{});
        EXPECT_TRUE(errors().empty());
    }
}

TEST_F(SdkBridge, TheActivityIsReadOnceAndKeptWhenTheRuntimeLaterReportsAnother) {
    DravikSDK& sdk = DravikSDK::getInstance();
    // This first request reads the activity. The two made after the swap must go to the object
    // read here.
    sdk.login();
    java.activity = JavaObject{99};  // the activity was recreated
    sdk.getChannelId();
    sdk.showAd("rewardAD", "pos_2");
    // One read for three requests: the kept activity is used without asking the runtime again.
    EXPECT_EQ(java.activityReads, 1);
    ASSERT_EQ(java.calls.size(), 3u);
    // 77 is the activity the recorder reports from the start, before the test puts 99 in its
    // place.
    for (const auto& call : java.calls) EXPECT_EQ(call.target, JavaObject{77}) << call.method;
}

TEST_F(SdkBridge, RegistrationPassesTheListenersObjectNameAndOnlyTheBridgeLogs) {
    RecordingListener& listener = listenerOn("ADManager");
    // The listener is passed as an object, but what Java gets is the name of the game object it
    // sits on.
    DravikSDK::getInstance().setListener(&listener);
    DravikSDK::getInstance().setListener(&listener);  // may be repeated

    const auto registrations = java.callsOf("SDK_SetListener");
    // A repeated registration is sent again, not dropped as a duplicate.
    ASSERT_EQ(registrations.size(), 2u);
    for (const auto& r : registrations) {
        EXPECT_EQ(r.target, *java.activity);
        EXPECT_EQ(r.args, std::vector<JavaArg>{text("ADManager")});
    }
    // Together with the two registrations counted above, this rules out any other call to Java.
    EXPECT_EQ(java.calls.size(), 2u);
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"gameObject is ADManager", "gameObject is ADManager"}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(SdkBridge, WithoutAnActivityRegistrationLogsAndNothingReachesJava) {
    // The two rounds differ only in whether an interop is set. The activity is absent in both, and
    // both must give the same log.
    for (const bool runtimePresent : {true, false}) {
        SCOPED_TRACE(runtimePresent ? "runtime without an activity" : "no runtime at all");
        draviksdk::resetForTesting();
        // Cleared before the facade is used in this round, since an activity read once would be
        // kept.
        java.activity.reset();
        setCurrentAndroidInterop(runtimePresent ? &java : nullptr);
        draviksdk::setLog(&log);
        log.entries.clear();

        RecordingListener& listener = listenerOn("ADManager");
        DravikSDK& sdk = DravikSDK::getInstance();
        sdk.setListener(&listener);
        sdk.login();
        sdk.exit(std::nullopt);
        sdk.pay("a", 1, "b", "c", "d", "e");
        sdk.showAd("rewardAD", "pos_1");

        EXPECT_TRUE(java.calls.empty());
        // The four requests after the registration add no error of their own, so a missing
        // activity is reported by setListener alone.
        EXPECT_EQ(errors(), std::vector<std::string>{"setListener error, current activity is null"});
        // The dispatch lines are still written: only the bridge has nothing to call.
        EXPECT_EQ(debugLines().front(), "gameObject is ADManager");
        EXPECT_TRUE(log.contains("DravikImp - login"));
        EXPECT_TRUE(log.contains("DravikImp - ShowAd(): type=rewardAD,gamepositionsId=pos_1"));
    }
}

TEST_F(SdkBridge, AnAbsentListenerIsAnErrorAndNothingIsRegistered) {
    // The null check comes before the object's name is read, so the "gameObject is" line is not
    // written either.
    DravikSDK::getInstance().setListener(nullptr);
    EXPECT_TRUE(java.calls.empty());
    EXPECT_EQ(errors(), std::vector<std::string>{"set DravikSDKListener error, listener is null"});
    EXPECT_TRUE(debugLines().empty());
}

TEST_F(SdkBridge, JavasMessagesReachTheListenersOperationsByName) {
    RecordingListener& listener = listenerOn("ADManager");
    listenerOn("Other");
    DravikSDK::getInstance().setListener(&listener);
    // The names are the listener's operations exactly as Java sends them; a message is matched to
    // its operation by this text.
    const std::vector<std::string> operations{
        "initCb",        "loginCb",      "logoutCb",           "floatLogoutCb", "floatAccountChangeCb",
        "payCb",         "serverListCb", "checkSingleOrderCb", "exitCb",        "showAdCb",
        "getChannelIdCb"};
    std::vector<std::string> expected;
    for (const auto& op : operations) {
        // The operation's name is repeated inside the message, so a text delivered to the wrong
        // operation would show in the comparison.
        const std::string message = "{\"code\":0,\"op\":\"" + op + "\"}";
        // Posting only queues the message. The frame run after the loop delivers them all, and the
        // expected list also fixes their order as the order of posting.
        java.inbox().post({"ADManager", op, message});
        expected.push_back(op + " " + message);
    }
    frames(1);
    EXPECT_EQ(listener.got, expected);
    EXPECT_TRUE(errors().empty());
}

// Java's messages reach the registered object only: before any registration
// nothing, and after a new one only the new object.
TEST_F(SdkBridge, OnlyTheObjectRegisteredLastReceivesJavasMessages) {
    RecordingListener& first = listenerOn("ADManager");
    RecordingListener& second = listenerOn("Other");
    // Sends one message to each object and runs the frame that delivers or refuses them. The texts
    // differ, so it is clear which of the two arrived.
    const auto sendBoth = [&] {
        java.inbox().post({"ADManager", "initCb", "a"});
        java.inbox().post({"Other", "initCb", "b"});
        frames(1);
    };

    // Both listeners exist and are active, yet without a registration each message is refused with
    // its own error.
    sendBoth();
    EXPECT_TRUE(first.got.empty());
    EXPECT_TRUE(second.got.empty());
    EXPECT_EQ(errors(), (std::vector<std::string>{R"(message initCb for "ADManager" refused: no receiver is set)",
                                                  R"(message initCb for "Other" refused: no receiver is set)"}));

    // The messages refused earlier were dropped, not kept: after this registration the listener
    // gets one message, not two.
    DravikSDK::getInstance().setListener(&first);
    // Cleared after registering, so the errors compared next come from this round's messages
    // alone.
    log.entries.clear();
    sendBoth();
    EXPECT_EQ(first.got, std::vector<std::string>{"initCb a"});
    EXPECT_EQ(errors(),
              std::vector<std::string>{R"(message initCb for "Other" refused: Java's messages go to "ADManager")"});

    // Replaces the first listener without any step to remove it.
    DravikSDK::getInstance().setListener(&second);
    log.entries.clear();
    sendBoth();
    // Still the one message from the round before, since what the listener has received is never
    // cleared here.
    EXPECT_EQ(first.got.size(), 1u) << "the earlier listener hears no more";
    EXPECT_EQ(second.got, std::vector<std::string>{"initCb b"});
    EXPECT_EQ(errors(),
              std::vector<std::string>{R"(message initCb for "ADManager" refused: Java's messages go to "Other")"});
}

}  // namespace
}  // namespace enginetest
