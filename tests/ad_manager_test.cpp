// ADManager through a whole engine, with a recording Java runtime: start-up
// registration and the channel-id request, the advert outcome decoded into
// addlife / addlifefail, the login and its role JSON, roleCTime on the local
// calendar, the back key and the exit answer, the stored channel id, and
// messages that are not what they should be.
#include "sdk/ad_manager.h"
#include "sdk/register.h"
#include "support/engine_fixture.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {
namespace {

using draviksdk::ADManager;

// Stands in for LifeManager: counts the two outcomes it is told.
struct LifeProbe : Component {
    int addlifeCalls = 0;
    int addlifefailCalls = 0;
    void addlife() { ++addlifeCalls; }
    void addlifefail() { ++addlifefailCalls; }
    template <class V>
    void methods(V& v) {
        // ADManager does not know this type; the engine finds both methods by these names, so they
        // must match the names it calls.
        v("addlife", &LifeProbe::addlife);
        v("addlifefail", &LifeProbe::addlifefail);
    }
};

// The object names matter: messages from Java are addressed to "ADManager", and the probe is
// looked up under "LifeManager".
constexpr const char* kBootScene = R"({"objects": [
  {"name": "ADManager", "components": [{"type": "ADManager"}]},
  {"name": "LifeManager", "components": [{"type": "LifeProbe"}]}]})";
// There is no ADManager here, so one found after this scene loads has survived from an earlier
// scene.
constexpr const char* kOtherScene = R"({"objects": [{"name": "LifeManager", "components": [{"type": "LifeProbe"}]}]})";

// The clock starts at 2024-03-01 00:00:00 local time.
constexpr const char* kMarch1st = "1709251200";

std::string roleJson(const std::string& openId, const std::string& ctime) {
    return R"({"roleId":")" + openId + R"(","roleName":")" + openId + R"(","userLevel":"1","roleCTime":")" + ctime +
           R"(","gameServerId":"0","gameServerName":"0","vipLevel":"0","balance":"0","partyName":"\u65E0"})";
}

class AdManagerTest : public EngineFixture {
protected:
    AdManagerTest() {
        // The bridge keeps the runtime and activity it was built with, so instances from an
        // earlier test are dropped first. The new runtime must then be in place before the first
        // request builds them again.
        draviksdk::resetForTesting();
        setCurrentAndroidInterop(&java);
        draviksdk::setLog(&log);
        interop = &java;
        draviksdk::registerComponents(registry);
        registry.add<LifeProbe>("LifeProbe");
        scenes.add("boot", kBootScene);
        scenes.add("other", kOtherScene);
    }
    ~AdManagerTest() override {
        // java is a member of this class and is destroyed before the base fixture, so the engine
        // stops and the bridge forgets its pointer while the runtime still exists.
        shutdown();
        draviksdk::resetForTesting();
    }

    // Boots the scene and runs its first frame (start).
    ADManager& boot() {
        EXPECT_TRUE(engine().loadSceneNow("boot"));
        frames(1);
        return *world().find("ADManager")->getComponent<ADManager>();
    }
    // Looked up on each call, because loading a scene builds a new probe whose counts start at
    // zero.
    LifeProbe& lives() { return *world().find("LifeManager")->getComponent<LifeProbe>(); }

    // A message from Java, delivered at the start of the next frame.
    void send(const std::string& operation, const std::string& message) {
        java.inbox().post({"ADManager", operation, message});
        frames(1);
    }
    void backKey() {
        // Press and release take a frame each, so a second backKey() counts as a fresh press.
        engine().input().queue({InputEvent::Kind::KeyDown, 0, 0, KeyCode::Escape});
        frames(1);
        engine().input().queue({InputEvent::Kind::KeyUp, 0, 0, KeyCode::Escape});
        frames(1);
    }

    RecordingInterop java;
};

TEST_F(AdManagerTest, OnStartItRegistersByNameThenAsksForTheChannelId) {
    boot();
    ASSERT_EQ(java.calls.size(), 2u);
    // The channel id comes back as a message to the registered object, so registration has to go
    // out first.
    EXPECT_EQ(java.calls[0].method, "SDK_SetListener");
    EXPECT_EQ(java.calls[0].args, std::vector<JavaArg>{JavaArg::string("ADManager")});
    EXPECT_EQ(java.calls[1].method, "getChannelId");
    EXPECT_TRUE(java.calls[1].args.empty());
    // Compared as a whole list, so an extra, missing or reordered line fails too.
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"scene \"boot\" loaded", "gameObject is ADManager",
                                                      "发送渠道ID请求", "DravikImp - getChannelId(): "}));
}

TEST_F(AdManagerTest, ASecondListenerInAReloadedSceneRegistersButTheFirstStaysTheInstance) {
    ADManager& first = boot();
    EXPECT_EQ(ADManager::Instance(), &first);

    ASSERT_TRUE(engine().loadSceneNow("other"));
    frames(1);
    EXPECT_TRUE(world().find("ADManager")) << "the listener survives the scene change";
    EXPECT_EQ(ADManager::Instance(), &first);

    ASSERT_TRUE(engine().loadSceneNow("boot"));
    frames(1);
    // The newcomer registers and asks again, which gives two of each call, but it does not take
    // over Instance().
    EXPECT_EQ(ADManager::Instance(), &first);
    EXPECT_EQ(java.callsOf("SDK_SetListener").size(), 2u);
    EXPECT_EQ(java.callsOf("getChannelId").size(), 2u);

    // The second one lives with its scene only.
    ASSERT_TRUE(engine().loadSceneNow("other"));
    int listeners = 0;
    // Both listener objects bear the same name and find() returns just one, so they are counted by
    // walking the world.
    world().forEachActiveObject([&](GameObject& o) { listeners += o.getComponent<ADManager>() ? 1 : 0; });
    EXPECT_EQ(listeners, 1);
    EXPECT_EQ(ADManager::Instance(), &first);
}

TEST_F(AdManagerTest, TheInstanceIsForgottenWhenItsObjectIsDestroyed) {
    boot();
    engine().destroy(*world().find("ADManager"));
    frames(1);
    EXPECT_EQ(ADManager::Instance(), nullptr);
    ASSERT_TRUE(engine().loadSceneNow("boot"));
    // No frame has run since the load, so the instance must be set while the scene loads, before
    // start.
    EXPECT_EQ(ADManager::Instance(), world().find("ADManager")->getComponent<ADManager>());
}

TEST_F(AdManagerTest, ShowADAsksForARewardedAdvertAtTheGivenPositionAndClearsTheReward) {
    ADManager& ads = boot();
    // Set by hand so that the clearing by showAD can be seen.
    ads.isgotreward = true;
    java.calls.clear();
    // As LifeManager does: by name, with the position as text.
    ASSERT_TRUE(engine().callMethod(*world().find("ADManager"), "showAD", {"pos_2", true, nullptr}));
    EXPECT_FALSE(ads.isgotreward);
    ASSERT_EQ(java.calls.size(), 1u);
    EXPECT_EQ(java.calls[0].method, "showAd");
    // The caller gives only the position; showAD supplies the type "rewardAD" itself.
    EXPECT_EQ(java.calls[0].args, (std::vector<JavaArg>{JavaArg::string("rewardAD"), JavaArg::string("pos_2")}));
    EXPECT_TRUE(log.contains("DravikImp - ShowAd(): type=rewardAD,gamepositionsId=pos_2"));

    ASSERT_TRUE(engine().callMethod(*world().find("ADManager"), "moregames"));
    ASSERT_EQ(java.calls.size(), 2u);
    EXPECT_EQ(java.calls[1].method, "jumpLeisureSubject");
}

// Any Java code in the process can send a message; only the eleven listener
// operations on the listener's own object are taken, each refusal one line.
TEST_F(AdManagerTest, JavaReachesOnlyTheListenerOperationsOfTheListenersObject) {
    ADManager& ads = boot();
    // showAD clears this flag, so a "showAD" message that got through would show in the check
    // after the loop.
    ads.isgotreward = true;
    java.calls.clear();
    log.entries.clear();
    const JavaMessage refused[] = {
        {"ADManager", "login", ""},        // a login before the agreement is accepted
        {"ADManager", "showAD", "pos_1"},  // would drop the pending reward
        {"ADManager", "logout", ""},
        {"ADManager", "moregames", ""},
        {"ADManager", "awake", ""},
        {"ADManager", "showadcb", R"({"code":3})"},  // names are exact
        {"LifeManager", "addlife", ""},
        {"LifeManager", "showAdCb", R"({"code":3})"},  // an operation, but not on the listener
        {"", "", ""},
    };
    for (const JavaMessage& m : refused) {
        SCOPED_TRACE(m.object + "." + m.method);
        java.inbox().post(m);
        frames(1);
        // The log is emptied after each message, so this count belongs to the current message
        // alone.
        ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
        EXPECT_TRUE(errors()[0].starts_with("message " + m.method + " for \"" + m.object + "\" refused: "))
            << errors()[0];
        log.entries.clear();
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(java.calls.empty()) << java.calls.front().method;
    EXPECT_TRUE(ads.isgotreward);
    EXPECT_EQ(lives().addlifeCalls + lives().addlifefailCalls, 0);

    send("showAdCb", R"({"code":3})");
    EXPECT_EQ(lives().addlifeCalls, 1) << "the listener's own operations still arrive";
    EXPECT_TRUE(errors().empty());
}

struct AdvertCase {
    const char* name;
    std::vector<std::string> steps;  // "showAD", or a showAdCb code
    int addlife;
    int addlifefail;
    // The value of isgotreward after the last step.
    bool rewardPending;
};

// Code 0 sets isgotreward. Code 3 settles the advert: addlife if the flag is set, addlifefail if
// not, and the flag is cleared. The steps showAD, 0, 3, 3 therefore give one of each, since the
// first 3 uses up the reward and the second finds none.
TEST_F(AdManagerTest, AdvertEventsBecomeOneRewardOrOneFailureNotice) {
    std::vector<AdvertCase> cases{
        {"reward twice, then closed", {"showAD", "0", "0", "3"}, 1, 0, false},
        {"closed without a reward", {"showAD", "3"}, 0, 1, false},
        {"a new request drops the earlier reward", {"showAD", "0", "showAD", "3"}, 0, 1, false},
        {"two adverts, each rewarded", {"showAD", "0", "3", "showAD", "0", "3"}, 2, 0, false},
        {"closed twice after one reward", {"showAD", "0", "3", "3"}, 1, 1, false},
    };
    // Other codes must leave the flag as it was, so each runs once without a reward and once with
    // one. The last value is 2^53 + 1, which a double cannot hold exactly.
    for (const char* other : {"1", "2", "4", "5", "-1", "-2147483648", "9007199254740993"}) {
        cases.push_back({other, {"showAD", other}, 0, 0, false});
        cases.push_back({other, {"showAD", "0", other}, 0, 0, true});
    }
    for (const AdvertCase& c : cases) {
        // The two cases made from one code share its name; the step count, 2 or 3, tells them
        // apart.
        SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.steps.size()) + " steps)");
        // The probe is new for each case, and the leading showAD step clears a reward that the
        // previous case left pending.
        ADManager& ads = boot();
        for (const std::string& step : c.steps) {
            // The code is spliced in without quotes, so it arrives as a JSON number.
            if (step == "showAD") ads.showAD("pos_1");
            else send("showAdCb", "{\"code\":" + step + "}");
        }
        EXPECT_EQ(lives().addlifeCalls, c.addlife);
        EXPECT_EQ(lives().addlifefailCalls, c.addlifefail);
        EXPECT_EQ(ads.isgotreward, c.rewardPending);
    }
}

TEST_F(AdManagerTest, AnAdvertClosedWithNoLifeManagerDropsTheReward) {
    ADManager& ads = boot();
    ads.showAD("pos_2");
    send("showAdCb", R"({"code":0})");
    engine().destroy(*world().find("LifeManager"));
    // The close still uses up the reward although there is no object to tell.
    send("showAdCb", R"({"code":3})");
    EXPECT_FALSE(ads.isgotreward);

    ASSERT_TRUE(engine().loadSceneNow("other"));
    // A LifeManager exists again, and this close counts as a failure, which proves that the
    // earlier reward was not kept for it.
    send("showAdCb", R"({"code":3})");
    EXPECT_EQ(lives().addlifeCalls, 0);
    EXPECT_EQ(lives().addlifefailCalls, 1);
}

TEST_F(AdManagerTest, MalformedAdvertMessagesChangeNothing) {
    ADManager& ads = boot();
    ads.showAD("pos_1");
    // With a reward pending, a message wrongly taken as code 3 would call addlife and clear the
    // flag, so both checks in the loop would notice it.
    send("showAdCb", R"({"code":0})");
    // The code must be a JSON integer under the exact key "code": "3", 3.0, true and null have
    // other types, and 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer.
    for (const char* message :
         {"", "not json", "{\"code\":0", "[0]", "3", "null", "{\"code\":\"3\"}", "{\"code\":3.0}", "{\"code\":true}",
          "{\"code\":null}", "{\"Code\":3}", "{}", "{\"code\":18446744073709551615}"}) {
        SCOPED_TRACE(message);
        send("showAdCb", message);
        EXPECT_TRUE(ads.isgotreward);
        EXPECT_EQ(lives().addlifeCalls + lives().addlifefailCalls, 0);
    }
    // Unknown members do not spoil a valid message, and the reward kept through the loop is now
    // paid.
    send("showAdCb", R"({"code":3,"extra":[1,2]})");
    EXPECT_EQ(lives().addlifeCalls, 1);
    // Malformed answers are dropped without an error line, unlike messages that the interop
    // refuses.
    EXPECT_TRUE(errors().empty());
}

TEST_F(AdManagerTest, ASuccessfulLoginReportsTheRoleAndFadesToLevelSelect) {
    ADManager& ads = boot();
    java.calls.clear();
    send("loginCb", R"({"code":0,"data":{"dvOpenId":"dv-123","extra":1},"msg":"ok"})");

    // The role time is the game clock's local time in whole seconds, still the starting second
    // this early in the test.
    const std::string expected = roleJson("dv-123", kMarch1st);
    ASSERT_EQ(ads.roleInfoJson, expected);
    EXPECT_EQ(ads.roleInfo.roleId, "dv-123");
    EXPECT_EQ(ads.roleInfo.roleName, ads.roleInfo.roleId);
    EXPECT_EQ(ads.roleInfo.partyName, "无");

    ASSERT_EQ(java.calls.size(), 1u);
    EXPECT_EQ(java.calls[0].method, "SDK_GameRoleLogin");
    EXPECT_EQ(java.calls[0].args, std::vector<JavaArg>{JavaArg::string(expected)});
    EXPECT_TRUE(log.contains("DravikImp - GameRoleLogin(): gameUserInfoJson=" + expected));

    EXPECT_TRUE(engine().fade().covering());
    EXPECT_EQ(engine().fade().color(), (Color{0, 0, 0, 1}));
    // The target scene has to be known by the time the fade has covered the screen, when the
    // change takes place.
    scenes.add("levelselect", R"({"objects": []})");
    frames(40);  // half a second covers at speed 1
    EXPECT_EQ(engine().sceneName(), "levelselect");
}

TEST_F(AdManagerTest, ALoginThatFailsOrIsMalformedChangesNothing) {
    ADManager& ads = boot();
    java.calls.clear();
    // Each message breaks one condition: code must be the integer 0, data an object and dvOpenId a
    // string in it. Data given as JSON text is refused here, whereas the channel id answer
    // requires that form. The last four are cut off, empty, invalid UTF-8 and an array.
    for (const char* message :
         {R"({"code":1,"data":{"dvOpenId":"x"}})", R"({"code":"0","data":{"dvOpenId":"x"}})",
          R"({"code":0.0,"data":{"dvOpenId":"x"}})", R"({"code":0,"data":"{\"dvOpenId\":\"x\"}"})",
          R"({"code":0,"data":{"dvOpenId":7}})", R"({"code":0,"data":{"openId":"x"}})", R"({"code":0})",
          R"({"code":0,"data":{"dvOpenId":"x"})", "", "\xff\xfe", R"(["code",0])"}) {
        SCOPED_TRACE(message);
        send("loginCb", message);
        EXPECT_FALSE(ads.roleInfoJson.has_value());
        EXPECT_TRUE(java.calls.empty());
        EXPECT_FALSE(engine().fade().active());
    }
    EXPECT_TRUE(errors().empty());
    // A valid login after the refusals shows that they left the listener in working order.
    send("loginCb", R"({"code":0,"data":{"dvOpenId":"x"}})");
    EXPECT_EQ(ads.roleInfoJson, roleJson("x", kMarch1st));
}

TEST(RoleJson, EscapesEverythingOutsidePrintableAsciiAsUtf16UnitsInUpperCase) {
    draviksdk::GameRoleInfo role;
    // The last character lies above U+FFFF and becomes a surrogate pair: 0x1F600 - 0x10000 =
    // 0xF600, whose upper ten bits give D83D and lower ten DE00.
    role.roleId = "é无😀";  // U+00E9, U+65E0, U+1F600
    // The quote and backslash take their short escapes; the slash stays as it is.
    role.roleName = "a\"b\\c/d";
    // 0x7F is ASCII but not printable, so it is escaped like the control characters below 0x20.
    role.userLevel = std::string("\x01\x1f\x7f", 3);
    role.roleCTime = "\xC3";             // a cut-off sequence
    // Each of the three bytes is replaced by its own U+FFFD; the sequence is not decoded to a
    // slash.
    role.gameServerId = "\xE0\x80\xAF";  // an overlong '/'
    role.partyName = "无";
    // Fields left unset are written as empty strings, so the nine keys are present in any case.
    EXPECT_EQ(draviksdk::toJson(role),
              R"({"roleId":"\u00E9\u65E0\uD83D\uDE00","roleName":"a\"b\\c/d","userLevel":"\u0001\u001F\u007F",)"
              R"("roleCTime":"\uFFFD","gameServerId":"\uFFFD\uFFFD\uFFFD","gameServerName":"","vipLevel":"",)"
              R"("balance":"","partyName":"\u65E0"})");
    // What we write, a JSON reader reads back.
    const auto back = nlohmann::json::parse(draviksdk::toJson(role));
    EXPECT_EQ(back.at("roleId"), "é无😀");
    EXPECT_EQ(back.at("roleName"), "a\"b\\c/d");
}

TEST(RoleCTime, WholeSecondsSince1970OnTheLocalCalendarWithHalvesToEven) {
    using std::chrono::microseconds;
    const LocalTime march1st{date::local_days{date::year{2024} / 3 / 1}};
    // An exact half goes to the even neighbour: 1709251200.5 falls to ...200, 1709251201.5 rises
    // to ...202 and 1709251202.5 falls to ...202. One microsecond past the half is enough to round
    // up. Moments before 1970 follow the same rule, so -1.5 gives -2.
    const std::pair<LocalTime, const char*> cases[] = {
        {march1st, "1709251200"},
        {march1st + microseconds(499'999), "1709251200"},
        {march1st + microseconds(500'000), "1709251200"},
        {march1st + microseconds(500'001), "1709251201"},
        {march1st + microseconds(1'500'000), "1709251202"},
        {march1st + microseconds(2'500'000), "1709251202"},
        {LocalTime{}, "0"},
        {LocalTime{microseconds(-1'500'000)}, "-2"},
        {LocalTime{date::local_days{date::year{1969} / 12 / 31}}, "-86400"},
    };
    for (const auto& [moment, expected] : cases) EXPECT_EQ(draviksdk::secondsSince1970(moment), expected);
}

// Two devices in different zones showing the same local time report the same
// moment: the time zone of the machine plays no part.
TEST_F(AdManagerTest, TheSameLocalTimeInTwoTimeZonesGivesTheSameRoleCTime) {
    const char* saved = std::getenv("TZ");
    // Copied into a string, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::optional<std::string> savedZone = saved ? std::optional<std::string>(saved) : std::nullopt;
    ADManager& ads = boot();
    // 13 hours and 1.5 seconds after the start is 1709251200 + 46800 + 1.5 = 1709298001.5, which
    // rounds to the even second 1709298002.
    clock.advance(3600 * 13 + 1.5);
    std::vector<std::string> seen;
    // In this notation the sign is reversed: CST-8 is eight hours ahead of UTC and EST5EDT five
    // hours behind, with daylight saving time.
    for (const char* zone : {"UTC0", "CST-8", "EST5EDT"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ.
        tzset();
        send("loginCb", R"({"code":0,"data":{"dvOpenId":"u"}})");
        seen.push_back(ads.roleInfo.roleCTime);
    }
    // TZ belongs to the whole process, so later tests need it back; a variable that was not set is
    // removed, not left empty.
    if (savedZone) setenv("TZ", savedZone->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(seen, std::vector<std::string>(3, "1709298002"));
}

TEST_F(AdManagerTest, TheBackKeyAsksToExitWithTheRoleOfTheLatestLogin) {
    ADManager& ads = boot();
    java.calls.clear();
    backKey();
    ASSERT_EQ(java.callsOf("SDK_Exit").size(), 1u);
    // A default-built JavaArg stands for Java's null, which is what an absent role text becomes.
    EXPECT_EQ(java.callsOf("SDK_Exit")[0].args, std::vector<JavaArg>{JavaArg{}}) << "no login yet: null";
    EXPECT_FALSE(log.contains("DravikImp - exit")) << "exit writes no dispatch line";

    send("loginCb", R"({"code":0,"data":{"dvOpenId":"p"}})");
    backKey();
    // The calls were not cleared in between, so the second exit request is at index 1.
    ASSERT_EQ(java.callsOf("SDK_Exit").size(), 2u);
    EXPECT_EQ(java.callsOf("SDK_Exit")[1].args, std::vector<JavaArg>{JavaArg::string(*ads.roleInfoJson)});
    EXPECT_FALSE(app.quitFlag) << "only the SDK's answer quits";
}

TEST_F(AdManagerTest, OnlyAnExitAnswerWithCodeZeroQuits) {
    // Quitting needs a well-formed object whose code is the integer 0; text, a fraction and a
    // cut-off message do not count.
    const std::pair<const char*, bool> cases[] = {
        {R"({"code":1})", false},
        {R"({"code":"0"})", false},
        {R"({"code":0.0})", false},
        {"{\"code\":0", false},
        {"", false},
        {R"({"code":-1})", false},
        {R"({"code":0,"msg":"bye"})", true},
    };
    boot();
    for (const auto& [message, quits] : cases) {
        SCOPED_TRACE(message);
        // Reset for each message, so an earlier quit cannot pass for a new one.
        app.quitFlag = false;
        send("exitCb", message);
        EXPECT_EQ(app.quitFlag, quits);
    }
}

TEST_F(AdManagerTest, TheChannelIdIsStoredOnlyFromAJsonTextHoldingAnObject) {
    struct Case {
        const char* name;
        const char* message;
        // No value means that the entry stored beforehand must remain.
        std::optional<std::string> stored;
        std::vector<std::string> lines;
    };
    // The answer is parsed twice: first the message, then the text in data, which must itself be a
    // JSON object with channelId as a string. An integer code is logged even if the rest is
    // refused, a code of another type is not, and the id line appears only when the id is stored.
    const std::vector<Case> cases{
        {"data as JSON text",
         R"({"code":0,"data":"{\"channelId\":\"2031405701\"}"})",
         "2031405701",
         {"渠道ID请求返回code 0", "渠道ID2031405701"}},
        {"data as an object",
         R"({"code":0,"data":{"channelId":"2031405701"}})",
         std::nullopt,
         {"渠道ID请求返回code 0"}},
        {"a failed request",
         R"({"code":7,"data":"{\"channelId\":\"2031405701\"}"})",
         std::nullopt,
         {"渠道ID请求返回code 7"}},
        {"data not JSON", R"({"code":0,"data":"channel 2031405701"})", std::nullopt, {"渠道ID请求返回code 0"}},
        {"channel id a number",
         R"({"code":0,"data":"{\"channelId\":2031405701}"})",
         std::nullopt,
         {"渠道ID请求返回code 0"}},
        {"code as text", R"({"code":"0","data":"{\"channelId\":\"2031405701\"}"})", std::nullopt, {}},
        {"not JSON", "code=0", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known earlier value tells an untouched entry from an overwritten one, and the "?"
        // default below would reveal a removed one.
        store.setString("channelId", "earlier");
        boot();
        // Drops the lines written during start-up, so that only those of the answer are compared.
        log.entries.clear();
        send("getChannelIdCb", c.message);
        EXPECT_EQ(store.getString("channelId", "?"), c.stored.value_or("earlier"));
        EXPECT_EQ(debugLines(), c.lines);
        EXPECT_TRUE(errors().empty());
    }
}

}  // namespace
}  // namespace enginetest
