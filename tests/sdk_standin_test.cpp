// The desktop stand-in for the publisher's SDK: its answers to login (with an
// open id that lasts across runs on one data folder), channel id, adverts on
// real time and the exit question; manual mode; messages by hand; and the
// game's ADManager played against it through a whole engine.
#include "platform/desktop/sdk_standin.h"
#include "sdk/ad_manager.h"
#include "sdk/register.h"
#include "support/engine_fixture.h"
#include "support/file_faults.h"
#include "support/test_folder.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using platform::SdkStandIn;
using platform::SdkStandInSettings;

constexpr JavaObject kNoObject{};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StandIn : public ::testing::Test {
protected:
    // A stand-in with the activity in hand and "ADManager" registered.
    std::unique_ptr<SdkStandIn> make(SdkStandInSettings settings = {}, const fs::path& dir = {}) {
        auto s = std::make_unique<SdkStandIn>(log, dir.empty() ? root : dir, std::move(settings));
        activity = s->getStaticObjectField("com/velnor/app/VelnorPlayer", "currentActivity").value_or(kNoObject);
        call(*s, "SDK_SetListener", {JavaArg::string("ADManager")});
        return s;
    }
    void call(SdkStandIn& s, std::string_view method, std::vector<JavaArg> args = {}) {
        s.callVoid(activity, method, args);
    }
    // What it posted since the last look, as "object method text".
    static std::vector<std::string> posted(SdkStandIn& s) {
        std::vector<std::string> out;
        for (const auto& m : s.inbox().take()) out.push_back(m.object + " " + m.method + " " + m.text);
        return out;
    }
    // Skips the object and method names by starting at the first brace. Without a brace, substr
    // throws and the test fails. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    static std::string openIdIn(const std::string& loginMessage) {
        const auto j = nlohmann::json::parse(loginMessage.substr(loginMessage.find('{')));
        EXPECT_EQ(j.at("code"), 0);
        return j.at("data").at("dvOpenId").get<std::string>();
    }

    MemoryLog log;
    // Declared before root, which is initialised from it; members are initialised in the order of
    // declaration.
    testsupport::TestFolder folder{"velnor-standin"};
    const fs::path root = folder.path();
    JavaObject activity{};
};

TEST_F(StandIn, ItHasAnActivityAndAnswersTheListenerRegisteredLast) {
    auto s = make();
    EXPECT_TRUE(activity);
    EXPECT_FALSE(s->getStaticObjectField("com/velnor/app/VelnorPlayer", "otherField"));
    EXPECT_FALSE(s->getStaticObjectField("com/other/Player", "currentActivity"));
    EXPECT_EQ(s->listenerName(), "ADManager");

    call(*s, "SDK_SetListener", {JavaArg::string("Receiver")});
    call(*s, "getChannelId");
    // The value of data is itself JSON held in a string, hence the escaped quotes inside it.
    EXPECT_EQ(posted(*s),
              std::vector<std::string>{R"(Receiver getChannelIdCb {"code":0,"data":"{\"channelId\":\"desktop\"}"})"});

    // A handle one off from the activity's is a different object. The inbox was emptied just
    // above, so anything found now would come from this call.
    s->callVoid(JavaObject{activity.handle + 1}, "SDK_Login", std::vector<JavaArg>{JavaArg::string("DEFAULT")});
    EXPECT_TRUE(posted(*s).empty()) << "a call on another object is no SDK call";
}

TEST_F(StandIn, TheChannelIdComesFromTheSettingsAsJsonInsideText) {
    SdkStandInSettings settings;
    settings.channelId = "2031405701";
    auto s = make(settings);
    call(*s, "getChannelId");
    const auto messages = s->inbox().take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].method, "getChannelIdCb");
    const auto j = nlohmann::json::parse(messages[0].text);
    // A nested object would pass a looser check, so the type is tested first; the channel id then
    // needs a second parse of the inner text.
    ASSERT_TRUE(j.at("data").is_string());
    EXPECT_EQ(nlohmann::json::parse(j.at("data").get<std::string>()).at("channelId"), "2031405701");
}

TEST_F(StandIn, TheOpenIdIsMadeOnTheFirstLoginAndReusedOnTheSameFolder) {
    EXPECT_FALSE(fs::exists(root / SdkStandIn::kOpenIdFile)) << "nothing before the first login";
    std::string first;
    {
        auto s = make();
        EXPECT_FALSE(fs::exists(root / SdkStandIn::kOpenIdFile));
        call(*s, "SDK_Login", {JavaArg::string("DEFAULT")});
        const auto messages = posted(*s);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with("ADManager loginCb "));
        first = openIdIn(messages[0]);
        EXPECT_TRUE(std::regex_match(first, std::regex("desktop-[0-9a-f]{16}"))) << first;
        EXPECT_EQ(readFile(root / SdkStandIn::kOpenIdFile), first + "\n");
    }
    auto again = make();
    call(*again, "SDK_Login", {JavaArg::string("DEFAULT")});
    EXPECT_EQ(openIdIn(posted(*again).at(0)), first);

    // Other folders get their own ids: seeded ones repeat, random ones differ.
    SdkStandInSettings seeded;
    seeded.openIdSeed = 42;
    EXPECT_EQ(make(seeded, root / "a")->openId(), make(seeded, root / "b")->openId());
    EXPECT_NE(make({}, root / "c")->openId(), make({}, root / "d")->openId());
}

TEST_F(StandIn, AnUnusableOpenIdFileIsReplacedAndAnUnwritableFolderStillAnswers) {
    std::ofstream(root / SdkStandIn::kOpenIdFile) << "not an id\n";
    auto s = make();
    // Asking for the id directly goes the same way as a login: the bad file is read, reported in
    // the log and overwritten with a new id.
    const std::string id = s->openId();
    EXPECT_TRUE(std::regex_match(id, std::regex("desktop-[0-9a-f]{16}"))) << id;
    EXPECT_EQ(readFile(root / SdkStandIn::kOpenIdFile), id + "\n");
    EXPECT_TRUE(log.contains("holds no open id"));

    // A plain file where a parent folder is needed makes the path impossible to create, even for
    // root, which a permission bit would not stop.
    std::ofstream(root / "plain-file") << "x";
    log.entries.clear();
    auto stuck = make({}, root / "plain-file" / "data");
    call(*stuck, "SDK_Login", {JavaArg::string("DEFAULT")});
    call(*stuck, "SDK_Login", {JavaArg::string("DEFAULT")});
    const auto messages = posted(*stuck);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(openIdIn(messages[0]), openIdIn(messages[1])) << "stable for the run";
    EXPECT_TRUE(log.contains("cannot write"));
}

// The open id file is replaced whole: a write that fails (as a crash would
// stop it) leaves the file as it was, not cut short.
TEST_F(StandIn, AFailedOpenIdWriteLeavesTheFileAsItWas) {
    const fs::path file = root / SdkStandIn::kOpenIdFile;
    std::ofstream(file) << "not an id\n";
    // A second name for the same file data. Writing into the file in place would show through this
    // link, while renaming a new file over it leaves the link with the old text.
    fs::create_hard_link(file, root / "old-link");
    auto s = make();
    {
        // An id is 8 characters of prefix and 16 hex digits, 25 bytes with the newline, so a cap
        // of 4 stops the write partway. The block ends the cap before the later write that has to
        // succeed.
        const FileSizeCap cap(4);  // shorter than any open id
        call(*s, "SDK_Login", {JavaArg::string("DEFAULT")});
    }
    EXPECT_EQ(readFile(file), "not an id\n");
    // Exactly these two names: the failed write leaves no temporary file behind.
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"old-link", std::string(SdkStandIn::kOpenIdFile)}));
    EXPECT_TRUE(log.contains("sdk stand-in: cannot write " + file.string() + ": could not write "));
    ASSERT_EQ(posted(*s).size(), 1u) << "the login is answered all the same";

    // A write that succeeds replaces the file rather than writing into it.
    auto next = make();
    const std::string id = next->openId();
    EXPECT_EQ(readFile(file), id + "\n");
    EXPECT_EQ(readFile(root / "old-link"), "not an id\n");
}

TEST_F(StandIn, AnAdvertPlaysForTheSetRealTimeThenRewardsAndCloses) {
    SdkStandInSettings settings;
    settings.advertSeconds = 2;
    auto s = make(settings);
    call(*s, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_1")});
    ASSERT_TRUE(s->advertPlaying());
    EXPECT_DOUBLE_EQ(s->advertSecondsLeft(), 2.0);

    // 119 frames of 1/60 s make about 1.983 s, one frame short of the two seconds set.
    for (int i = 0; i < 119; ++i) s->tick(1.0 / 60);
    EXPECT_TRUE(posted(*s).empty());
    EXPECT_TRUE(s->advertPlaying());
    EXPECT_NEAR(s->advertSecondsLeft(), 1.0 / 60, 1e-9);
    call(*s, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_2")});  // ignored while one plays
    EXPECT_NEAR(s->advertSecondsLeft(), 1.0 / 60, 1e-9);

    s->tick(1.0 / 60);  // two seconds of frames, summed with rounding error
    // Code 0 is the reward and code 3 the close, in that order: the game notes the reward on the
    // first and grants the life on the second.
    EXPECT_EQ(posted(*s),
              (std::vector<std::string>{R"(ADManager showAdCb {"code":0})", R"(ADManager showAdCb {"code":3})"}));
    EXPECT_FALSE(s->advertPlaying());
    s->tick(5);
    EXPECT_TRUE(posted(*s).empty()) << "one answer per advert";
}

TEST_F(StandIn, AnAdvertClosedEarlyOnlyCloses) {
    auto s = make();
    EXPECT_FALSE(s->closeAdvertEarly()) << "nothing plays";
    call(*s, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_2")});
    s->tick(0.5);
    EXPECT_FALSE(s->closeAdvertEarly()) << "its close button is not shown yet";
    // 0.5 + 2.4 = 2.9 s, past the second at which the close button shows but still inside the
    // default advert of three seconds, so this is an early close and no code 0 is posted.
    s->tick(2.4);
    ASSERT_TRUE(s->closeAdvertEarly());
    EXPECT_EQ(posted(*s), std::vector<std::string>{R"(ADManager showAdCb {"code":3})"});
    s->tick(1);
    EXPECT_TRUE(posted(*s).empty());
    EXPECT_FALSE(s->closeAdvertEarly());
}

// A player tapping on at the game must not close the advert unrewarded: a
// press closes it only on its close button, only once that is shown, and
// the button shows away from where the player was pressing.
TEST_F(StandIn, APressClosesTheAdvertOnlyOnItsCloseButtonOnceShown) {
    const ScreenRect r = SdkStandIn::kCloseRight, l = SdkStandIn::kCloseLeft;
    // One y serves both buttons: the last case below presses the left one at the right one's
    // middle height.
    const float rx = r.x + r.w / 2, ry = r.y + r.h / 2, lx = l.x + l.w / 2;
    struct Press {
        double at;  // real seconds into the advert
        float x, y;
        bool closes;
        bool earlyPressRight = false;  // a press near the right corner before the button shows
    };
    // The cases cover the right button before it shows, the screen's middle, points one unit
    // outside the left and bottom edges, the exact second it appears, and a point just inside its
    // corner. In the last two, an early press near the right corner has moved the button left, so
    // the same right-hand press misses and the left-hand one closes.
    for (const Press p :
         {Press{0.0, rx, ry, false}, Press{0.9, rx, ry, false}, Press{1.2, 270, 480, false},
          Press{1.2, r.x - 1, ry, false}, Press{1.2, rx, r.y + r.h + 1, false}, Press{1.0, rx, ry, true},
          Press{2.5, r.x + 1, r.y + 1, true}, Press{1.5, rx, ry, false, true}, Press{1.5, lx, ry, true, true}}) {
        auto s = make();
        call(*s, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_2")});
        // Rounded, since a product such as 0.9 * 60 may fall a hair below 54 and truncation would
        // lose a frame.
        for (int i = 0; i < static_cast<int>(std::lround(p.at * 60)); ++i) {
            // Thirty ticks are 0.5 s, before the button shows. The point is near the right button
            // but not on it, so it closes nothing and only decides the side.
            if (p.earlyPressRight && i == 30) {
                EXPECT_FALSE(s->pressAdvert(rx - 80, ry + 80));
            }
            s->tick(1.0 / 60);
        }
        EXPECT_EQ(s->closeButtonShown(), p.at >= 1.0) << p.at;
        EXPECT_EQ(s->closeButton().x, p.earlyPressRight ? l.x : r.x);
        EXPECT_EQ(s->pressAdvert(p.x, p.y), p.closes) << p.at << " s at " << p.x << ", " << p.y;
        EXPECT_EQ(s->advertPlaying(), !p.closes);
        EXPECT_EQ(posted(*s),
                  p.closes ? std::vector<std::string>{R"(ADManager showAdCb {"code":3})"} : std::vector<std::string>{});
    }
}

TEST_F(StandIn, TheExitQuestionWaitsForItsAnswerUnlessConfirmedAutomatically) {
    auto s = make();
    // A null argument; the second question below passes "{}" instead, and both are asked alike.
    call(*s, "SDK_Exit", {JavaArg{}});
    EXPECT_TRUE(s->exitPending());
    EXPECT_TRUE(posted(*s).empty());
    ASSERT_TRUE(s->answerExit(false));
    // Code 1 means the player stayed and code 0 that the exit was confirmed.
    EXPECT_EQ(posted(*s), std::vector<std::string>{R"(ADManager exitCb {"code":1})"});
    EXPECT_FALSE(s->exitPending());
    EXPECT_FALSE(s->answerExit(true)) << "nothing asked";
    call(*s, "SDK_Exit", {JavaArg::string("{}")});
    ASSERT_TRUE(s->answerExit(true));
    EXPECT_EQ(posted(*s), std::vector<std::string>{R"(ADManager exitCb {"code":0})"});

    SdkStandInSettings settings;
    settings.autoConfirmExit = true;
    auto quick = make(settings);
    call(*quick, "SDK_Exit", {JavaArg{}});
    EXPECT_FALSE(quick->exitPending());
    EXPECT_EQ(posted(*quick), std::vector<std::string>{R"(ADManager exitCb {"code":0})"});
}

TEST_F(StandIn, ManualModeAnswersNothingAndMessagesGoOutByHand) {
    SdkStandInSettings settings;
    // Set on purpose, to show that manual mode overrides automatic confirmation.
    settings.autoConfirmExit = true;
    auto s = make(settings);
    call(*s, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_1")});
    s->setAutomatic(false);
    EXPECT_FALSE(s->advertPlaying()) << "the advert in play is dropped";
    call(*s, "SDK_Login", {JavaArg::string("DEFAULT")});
    call(*s, "getChannelId");
    call(*s, "showAd", {JavaArg::string("rewardAD"), JavaArg::string("pos_1")});
    call(*s, "SDK_Exit", {JavaArg{}});
    s->tick(10);
    EXPECT_FALSE(s->advertPlaying());
    EXPECT_TRUE(posted(*s).empty());
    // An unanswered login makes no id either, so no file appears.
    EXPECT_FALSE(fs::exists(root / SdkStandIn::kOpenIdFile));
    EXPECT_TRUE(s->exitPending()) << "the question is still asked, and waits";

    EXPECT_TRUE(s->deliver("showAdCb", R"({"code":0})"));
    EXPECT_EQ(posted(*s), std::vector<std::string>{R"(ADManager showAdCb {"code":0})"});
}

TEST_F(StandIn, WithoutAListenerNothingIsPostedAndOtherCallsAreOnlyLogged) {
    // Built directly, because make() would register a listener.
    SdkStandIn s(log, root);
    EXPECT_FALSE(s.deliver("loginCb", "{}"));
    EXPECT_TRUE(s.inbox().take().empty());
    EXPECT_TRUE(log.contains("no listener registered"));

    auto r = make();
    call(*r, "SDK_GameRoleLogin", {JavaArg::string(R"({"roleId":"u"})")});
    call(*r, "jumpLeisureSubject");
    call(*r, "SDK_Pay", {JavaArg::string("a"), JavaArg::integer(6), JavaArg{}});
    EXPECT_TRUE(posted(*r).empty());
    EXPECT_TRUE(log.contains(R"(sdk stand-in: role reported SDK_GameRoleLogin("{\"roleId\":\"u\"}"))"));
    EXPECT_TRUE(log.contains("sdk stand-in: the publisher's more-games page"));
    // Logged arguments keep their kind: text is quoted and escaped, numbers are bare, and a
    // missing object reads null.
    EXPECT_TRUE(log.contains(R"(sdk stand-in: SDK_Pay("a", 6, null) ignored)"));
}

// --- the game against the stand-in ---------------------------------------------

struct LifeCounter : Component {
    int granted = 0, refused = 0;
    void addlife() { ++granted; }
    void addlifefail() { ++refused; }
    template <class V>
    void methods(V& v) {
        v("addlife", &LifeCounter::addlife);
        v("addlifefail", &LifeCounter::addlifefail);
    }
};

class GameWithStandIn : public EngineFixture {
protected:
    GameWithStandIn() : standIn(log, dir) {
        draviksdk::resetForTesting();
        setCurrentAndroidInterop(&standIn);
        draviksdk::setLog(&log);
        interop = &standIn;
        draviksdk::registerComponents(registry);
        registry.add<LifeCounter>("LifeCounter");
        scenes.add("boot", R"({"objects": [{"name": "ADManager", "components": [{"type": "ADManager"}]},
                                          {"name": "LifeManager", "components": [{"type": "LifeCounter"}]}]})");
        scenes.add("levelselect", R"({"objects": []})");
    }
    ~GameWithStandIn() override {
        shutdown();
        draviksdk::resetForTesting();
    }

    testsupport::TestFolder folder{"velnor-standin-game"};
    const fs::path dir = folder.path();
    SdkStandIn standIn;
};

TEST_F(GameWithStandIn, LoginAdvertAndExitRunThroughTheStandIn) {
    ASSERT_TRUE(engine().loadSceneNow("boot"));
    frames(2);
    EXPECT_EQ(standIn.listenerName(), "ADManager");
    EXPECT_EQ(store.getString("channelId", ""), "desktop");

    // Used again after two more scene loads, so the test relies on this ADManager outliving the
    // scene it came from.
    auto& ads = *world().find("ADManager")->getComponent<draviksdk::ADManager>();
    ads.login();
    // The answer waits in the inbox until a frame delivers it.
    frames(1);
    ASSERT_TRUE(ads.roleInfoJson.has_value());
    EXPECT_EQ(ads.roleInfo.roleId, standIn.openId());
    frames(60);
    EXPECT_EQ(engine().sceneName(), "levelselect");

    ASSERT_TRUE(engine().loadSceneNow("boot"));  // a LifeManager again (and a second listener)
    auto& lives = *world().find("LifeManager")->getComponent<LifeCounter>();
    ads.showAD("pos_1");
    frames(179);  // just under three seconds of real time
    EXPECT_EQ(lives.granted, 0);
    // 179 frames are about 2.983 s and 181 about 3.017 s, so these two cross the advert's end and
    // bring its messages to the game.
    frames(2);
    EXPECT_EQ(lives.granted, 1);
    EXPECT_EQ(lives.refused, 0);

    engine().input().queue({InputEvent::Kind::KeyDown, 0, 0, KeyCode::Escape});
    frames(1);
    EXPECT_TRUE(standIn.exitPending());
    EXPECT_FALSE(app.quitFlag);
    // Answering only posts the message; the game quits in the next frame, when it receives it.
    standIn.answerExit(true);
    frames(1);
    EXPECT_TRUE(app.quitFlag);
    EXPECT_TRUE(errors().empty());
}

// Messages posted by hand, as an input script's "sdk" events are: only the
// listener's operations arrive, so a script cannot log in or spend a reward.
TEST_F(GameWithStandIn, MessagesByHandReachOnlyTheListenersOperations) {
    standIn.setAutomatic(false);
    ASSERT_TRUE(engine().loadSceneNow("boot"));
    frames(1);
    auto& ads = *world().find("ADManager")->getComponent<draviksdk::ADManager>();
    auto& lives = *world().find("LifeManager")->getComponent<LifeCounter>();
    ads.showAD("pos_1");
    ASSERT_TRUE(standIn.deliver("showAdCb", R"({"code":0})"));
    // Both names are real methods of ADManager, called directly elsewhere in these tests. Posting
    // them still succeeds; the refusal comes when the frame delivers them, in the order posted.
    ASSERT_TRUE(standIn.deliver("login", ""));
    ASSERT_TRUE(standIn.deliver("showAD", "pos_2"));
    frames(1);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{R"(message login for "ADManager" refused: not a method Java may call)",
                                        R"(message showAD for "ADManager" refused: not a method Java may call)"}));
    EXPECT_FALSE(fs::exists(dir / SdkStandIn::kOpenIdFile)) << "no login reached the SDK";
    // Code 0 alone only sets this flag; the life is granted once code 3 arrives.
    EXPECT_TRUE(ads.isgotreward);

    ASSERT_TRUE(standIn.deliver("showAdCb", R"({"code":3})"));
    frames(1);
    EXPECT_EQ(lives.granted, 1);
    EXPECT_EQ(lives.refused, 0);
}

// Texts from Java can be of any size; a log line shows their start and size.
TEST_F(GameWithStandIn, AnOverlongMessageIsLoggedCutWithItsSize) {
    standIn.setAutomatic(false);
    ASSERT_TRUE(engine().loadSceneNow("boot"));
    frames(1);
    // 1 << 20 is 1048576, the size expected in the error. That is the method name's size, as the
    // text around the same run is 9 bytes longer.
    const std::string huge(1 << 20, 'm');
    ASSERT_TRUE(standIn.deliver(huge, "{\"code\":" + huge + "}"));
    frames(1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_LT(errors()[0].size(), 600u);
    EXPECT_NE(errors()[0].find("(1048576 bytes in all)"), std::string::npos) << errors()[0];
    // Holds for ordinary log lines as well as the error.
    for (const auto& e : log.entries) EXPECT_LT(e.text.size(), 800u) << e.text.substr(0, 80);
}

}  // namespace
}  // namespace enginetest
