// The front end: the agreement pages and their host setting, the start and
// login screens, the background music with its slider and icons, the thanks
// screen, and the intro overlay. The screens are the shipped scene files.
#include "frontend/agreement_pages.h"
#include "frontend/intro_manager.h"
#include "frontend/login_manager.h"
#include "frontend/music.h"
#include "frontend/register.h"
#include "gameplay/register.h"
#include "level_objects/register.h"
#include "progress/register.h"
#include "progress/scene_buttons.h"
#include "sdk/showbaseonid.h"
#include "support/engine_fixture.h"
#include "support/shipped_scene.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {
namespace {

// Stands in for the SDK listener: the login screen only needs its login().
class FakeADManager : public Component {
public:
    // Counts the calls, so a test can tell that a press reached this component and how often: two
    // presses must leave 2.
    int logins = 0;
    void login() { ++logins; }
    // Lists login() under its name, which is how a button's click binding can reach it without
    // knowing the C++ type.
    template <class V>
    void methods(V& v) {
        v("login", &FakeADManager::login);
    }
};

// Base of the screen tests: a real engine with the shipped scenes, driven frame by frame. The
// helpers below load a scene, press or tap in it, and wait; the tests then read the world, the
// store and the app's recorded urls and quit flag.
class Frontend : public EngineFixture {
protected:
    // Component types and scenes go in before a test opens anything. All five scenes are added for
    // each test because a press can lead from one to another: "start" goes to "login", "thanks"
    // and "hide" go to "levelselect".
    Frontend() {
        gameplay::registerComponents(registry);
        level_objects::registerComponents(registry);
        progress::registerComponents(registry);
        frontend::registerComponents(registry);
        registry.add<FakeADManager>("ADManager");
        registry.add<draviksdk::showbaseonid>("showbaseonid");
        for (const char* name : {"start", "login", "levelselect", "thanks", "hide"})
            scenes.add(name, shippedScene(name));
    }

    // Changes the scene at once, without the fade, and then runs one frame. Timed checks must
    // count that frame: after open() and frames(29), 30 frames have run.
    void open(const char* scene) {
        ASSERT_TRUE(engine().loadSceneNow(scene)) << ::testing::PrintToString(errors());
        frames(1);
    }
    // A reference cannot say "not found", so a wrong path is reported with EXPECT and then thrown,
    // which ends the test as failed instead of going on with a null object.
    GameObject& at(const char* path) {
        GameObject* o = world().findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) throw std::runtime_error(std::string("no object ") + path);
        return *o;
    }
    // Presses a button as a tap does: through its click bindings.
    void press(const char* path) { ASSERT_TRUE(at(path).getComponent<Button>()->click()) << path; }
    // Waits out a scene change behind the fade (half a second to cover).
    void settle() { frames(40); }

    // One tap: down this frame, up the next.
    void tap(float x, float y) {
        // Queued input takes effect in the frame that follows, so each event gets its own frame. A
        // tap therefore costs two frames, which the intro test counts.
        engine().input().queue({InputEvent::Kind::PointerDown, x, y});
        frames(1);
        engine().input().queue({InputEvent::Kind::PointerUp, x, y});
        frames(1);
    }

    // Asks for the source afresh on each call, so a test never holds on to one across a scene
    // change.
    AudioSource& music() { return frontend::bgMusic(world()); }
    // Only active objects are counted, by name. A result of 1 after a scene change means that the
    // copy the new scene brought is gone.
    int musicObjects() {
        int n = 0;
        world().forEachActiveObject([&](GameObject& o) { n += o.name() == "BG music" ? 1 : 0; });
        return n;
    }
    // True only if a durable commit lists the key. A value that was merely set, or committed
    // without the durable flag, does not count.
    bool durablyCommitted(const std::string& key) const {
        for (const auto& c : commits)
            if (c.durable && std::find(c.keys.begin(), c.keys.end(), key) != c.keys.end()) return true;
        return false;
    }
};

// --- the web host setting ----------------------------------------------------

struct HostCase {
    const char* setting;
    const char* host;  // nullptr: refused
};

// GoogleTest finds this by argument type and prints the setting in quotes, so a failed case can be
// told by its input, even the empty one.
void PrintTo(const HostCase& c, std::ostream* os) { *os << '"' << c.setting << '"'; }

// Needs no engine: the function under test takes a string and returns the host or nothing.
class WebHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(WebHost, OnlyAPlainHttpOrHttpsHostIsAccepted) {
    const HostCase& c = GetParam();
    const std::optional<std::string> host = frontend::normalizedWebHost(c.setting);
    // The expected host also says which way the case goes: null means the setting must be refused,
    // anything else is the exact normalized text.
    if (c.host) {
        ASSERT_TRUE(host.has_value());
        EXPECT_EQ(*host, c.host);
    } else {
        // The streamed value is evaluated only when the expectation fails, which is when the
        // optional holds something, so the dereference is valid.
        EXPECT_FALSE(host.has_value()) << *host;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frontend, WebHost,
    ::testing::Values(HostCase{"https://www.example.com", "https://www.example.com"},
                      HostCase{"https://games.publisher.cn/", "https://games.publisher.cn"},
                      HostCase{"http://10.0.2.2:8080", "http://10.0.2.2:8080"},
                      HostCase{"http://localhost", "http://localhost"}, HostCase{"", nullptr},
                      HostCase{"www.example.com", nullptr}, HostCase{"javascript:alert(1)", nullptr},
                      HostCase{"file:///etc/passwd", nullptr}, HostCase{"ftp://example.com", nullptr},
                      HostCase{"HTTPS://example.com", nullptr}, HostCase{"https://", nullptr},
                      HostCase{"https:///", nullptr}, HostCase{"https://example.com/Index", nullptr},
                      HostCase{"https://example.com//", nullptr}, HostCase{"https://example.com?a=1", nullptr},
                      HostCase{"https://example.com#top", nullptr}, HostCase{"https://user@evil.example", nullptr},
                      HostCase{"https://example.com:", nullptr}, HostCase{"https://example.com:80a", nullptr},
                      HostCase{"https://example.com:123456", nullptr}, HostCase{"https://exa mple.com", nullptr},
                      HostCase{"https://example.com\n", nullptr}, HostCase{"https://.example.com", nullptr},
                      HostCase{"https://example..com", nullptr}, HostCase{"https://example.com.", nullptr},
                      HostCase{"https://exam%70le.com", nullptr}, HostCase{"https://example.com\\x", nullptr}));

// --- the agreement pages on both screens -------------------------------------

struct PagesCase {
    // Becomes the last part of the test's name through the lambda at the instantiation, so it must
    // be unique and hold only letters, digits or underscores.
    const char* name;
    const char* scene;
    const char* links;                   // the parent of the two link objects
    std::optional<std::string> setting;  // "webHost"; nothing: absent
    const char* host;                    // where the pages open
    bool badSetting;                     // an error line names the setting
};

void PrintTo(const PagesCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Pages : public Frontend, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(Pages, LinksOpenThePagesOnTheConfiguredHostAndChangeNothingElse) {
    const PagesCase& c = GetParam();
    // Stored before the scene opens. Without a setting the key stays absent, which is a case of
    // its own: the default host, and no error line.
    if (c.setting) store.setString("webHost", *c.setting);
    open(c.scene);
    const std::string links = c.links;
    // The second round shows that a link still works after it was used, and gives four presses in
    // all.
    for (int round = 0; round < 2; ++round) {
        press((links + "/protocollink").c_str());
        press((links + "/privatelink").c_str());
    }
    const std::string host = c.host;
    const std::vector<std::string> expected{host + "/Index/userProtocol", host + "/Index/userConceal",
                                            host + "/Index/userProtocol", host + "/Index/userConceal"};
    // Comparing whole lists checks the order and the number too: an extra or a missing page fails
    // as much as a wrong address.
    EXPECT_EQ(app.urls, expected);

    // No answer was given: nothing stored, nothing quit, the screen is as it was.
    EXPECT_FALSE(store.has("Useragree"));
    EXPECT_FALSE(app.quitFlag);
    // A second's worth of frames gives a delayed scene change or a late answer time to show itself
    // before the screen is checked.
    frames(60);
    EXPECT_EQ(engine().sceneName(), c.scene);
    if (std::string(c.scene) == "login") {
        EXPECT_TRUE(at("Canvas/firstpanel").activeSelf());
        EXPECT_FALSE(at("Canvas/loginbutton").activeSelf());
    }
    const std::vector<std::string> errs = errors();
    if (c.badSetting) {
        ASSERT_EQ(errs.size(), 4u) << ::testing::PrintToString(errs);  // one per opened page
        // The first line is enough to check for the name, since the same setting is read for all
        // four pages.
        EXPECT_NE(errs[0].find("\"webHost\""), std::string::npos) << errs[0];
    } else {
        EXPECT_TRUE(errs.empty()) << ::testing::PrintToString(errs);
    }
}

// Both screens run with the default host and with a configured one. A refused setting must not
// stop the links: they open on the default host, and the error lines tell why.
INSTANTIATE_TEST_SUITE_P(
    Frontend, Pages,
    ::testing::Values(
        PagesCase{"StartDefaultHost", "start", "Canvas", std::nullopt, "https://www.example.com", false},
        PagesCase{"StartConfiguredHost", "start", "Canvas", "https://games.publisher.cn/", "https://games.publisher.cn",
                  false},
        PagesCase{"StartSchemeRefused", "start", "Canvas", "javascript:alert(1)//", "https://www.example.com", true},
        PagesCase{"LoginDefaultHost", "login", "Canvas/firstpanel", std::nullopt, "https://www.example.com", false},
        PagesCase{"LoginConfiguredHost", "login", "Canvas/firstpanel", "http://10.0.2.2:8080", "http://10.0.2.2:8080",
                  false},
        PagesCase{"LoginPathRefused", "login", "Canvas/firstpanel", "https://evil.example/phish?",
                  "https://www.example.com", true}),
    [](const auto& p) { return std::string(p.param.name); });

// --- the start screen -----------------------------------------------------------

TEST_F(Frontend, StartYesFadesToLoginBlackWhateverWasAcceptedBefore) {
    // Zero and one are tried in turn, so a screen that skipped itself after an earlier acceptance
    // would fail in the second pass.
    for (const int accepted : {0, 1}) {
        store.setInt("Useragree", accepted);
        open("start");
        press("Canvas/yes");
        // The press only starts the change: the fade covers at once, and the scene is replaced
        // while settle() runs.
        EXPECT_TRUE(engine().fade().covering());
        EXPECT_EQ(engine().fade().color(), (Color{0, 0, 0, 1}));
        settle();
        EXPECT_EQ(engine().sceneName(), "login") << "accepted " << accepted;
        // The fallback of -1 is neither of the two stored values, so a deleted key cannot pass for
        // an unchanged one.
        EXPECT_EQ(store.getInt("Useragree", -1), accepted);
    }
    EXPECT_FALSE(app.quitFlag);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Frontend, DecliningQuitsAndStoresNothingOnEitherScreen) {
    for (const char* scene : {"start", "login"}) {
        // The flag stays set after the first screen's refusal, and without this reset the second
        // screen would pass without quitting.
        app.quitFlag = false;
        open(scene);
        const std::string no = std::string(scene) == "start" ? "Canvas/no" : "Canvas/firstpanel/no";
        press(no.c_str());
        EXPECT_TRUE(app.quitFlag) << scene;
        EXPECT_FALSE(store.has("Useragree")) << scene;
    }
    // The refusal is not remembered: the next launch asks again.
    open("login");
    EXPECT_TRUE(at("Canvas/firstpanel").activeSelf());
    EXPECT_FALSE(at("Canvas/loginbutton").activeSelf());
}

// --- the login screen -------------------------------------------------------------

struct AgreeCase {
    const char* name;
    std::optional<int> stored;  // "Useragree"; nothing: absent
    // Whether the panel must show. The login button is expected to be the opposite, so the two are
    // never visible together.
    bool asks;
};

void PrintTo(const AgreeCase& c, std::ostream* os) { *os << c.name; }

class LoginStart : public Frontend, public ::testing::WithParamInterface<AgreeCase> {};

// Zero and an absent key both mean "not answered"; 1, 5 and -1 all count as accepted. The test is
// for non-zero, not for exactly one or for a positive number.
TEST_P(LoginStart, AsksUntilTheAgreementHoldsAnyValueButZero) {
    const AgreeCase& c = GetParam();
    if (c.stored) store.setInt("Useragree", *c.stored);
    open("login");
    auto& manager = *at("loginmanager").getComponent<frontend::LoginManager>();
    EXPECT_EQ(manager.useragree, c.stored.value_or(0));
    EXPECT_EQ(at("Canvas/firstpanel").activeSelf(), c.asks);
    EXPECT_EQ(at("Canvas/loginbutton").activeSelf(), !c.asks);
    // One and a half seconds, longer than the panel's one-second pop-up, so the end of the
    // animation cannot be what hides it.
    frames(90);
    EXPECT_EQ(at("Canvas/firstpanel").activeSelf(), c.asks) << "the panel stays until answered";
    EXPECT_EQ(store.has("Useragree"), c.stored.has_value()) << "starting the screen writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Frontend, LoginStart,
                         ::testing::Values(AgreeCase{"FreshInstall", std::nullopt, true}, AgreeCase{"Zero", 0, true},
                                           AgreeCase{"One", 1, false}, AgreeCase{"Five", 5, false},
                                           AgreeCase{"Negative", -1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Frontend, AgreementPanelGrowsFromAHundredthToFullSizeInOneRealSecond) {
    open("login");
    engine().time().timeScale = 0;  // the pop-up plays on real time
    GameObject& panel = at("Canvas/firstpanel");
    const float first = panel.transform().localScale.x;
    // The one frame inside open() has already moved the scale off its start of 0.01.
    EXPECT_GT(first, 0.01f);
    EXPECT_LT(first, 0.5f);
    frames(29);  // half a second since the screen started
    const Vec3 half = panel.transform().localScale;
    // The eased fraction is applied to the remaining 0.99. With the standard curve, 1 - 2^-5 =
    // 0.96875 at half time, so the scale is about 0.969.
    EXPECT_NEAR(half.x, 0.01f + 0.99f * platform::evaluateEase(platform::Ease::EaseOutExpo, 0.5f), 1e-3f);
    EXPECT_EQ(half.x, half.y);
    EXPECT_EQ(half.x, half.z);
    // Now 59 frames have run, 0.983 s, and the panel must still be short of full size. Two more
    // pass the full second, and the scale must then be exactly 1, not just close to it.
    frames(29);
    EXPECT_LT(panel.transform().localScale.x, 1.f);
    frames(2);
    EXPECT_EQ(panel.transform().localScale, (Vec3{1, 1, 1}));
}

TEST_F(Frontend, AcceptingStoresOneDurablyAtOnceAndShowsTheLoginButton) {
    open("login");
    // Forgets what was committed while the scene opened, so the durable commit found below can
    // only come from the press.
    commits.clear();
    press("Canvas/firstpanel/yes");
    // Flushed inside the press, not at the end of the frame: a kill right
    // after keeps the acceptance.
    EXPECT_TRUE(durablyCommitted("Useragree"));
    EXPECT_EQ(store.getInt("Useragree", 0), 1);
    EXPECT_FALSE(at("Canvas/firstpanel").activeSelf());
    EXPECT_TRUE(at("Canvas/loginbutton").activeSelf());
    EXPECT_FALSE(app.quitFlag);

    // The next launch goes straight to the login button.
    open("login");
    EXPECT_FALSE(at("Canvas/firstpanel").activeSelf());
    EXPECT_TRUE(at("Canvas/loginbutton").activeSelf());
}

TEST_F(Frontend, TheLoginButtonStartsTheSdkLoginOfADManager) {
    // With the agreement already accepted the screen opens on the login button, without the panel.
    store.setInt("Useragree", 1);
    open("login");
    press("Canvas/loginbutton");
    // The second press shows that the button is not used up by the first while the screen waits
    // for the login.
    press("Canvas/loginbutton");
    EXPECT_EQ(at("ADManager").getComponent<FakeADManager>()->logins, 2);
    EXPECT_EQ(engine().sceneName(), "login") << "only a successful SDK login leaves the screen";
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// --- the background music ------------------------------------------------------------

TEST_F(Frontend, OneMusicObjectOutlivesSceneChangesAndLaterCopiesRemoveThemselves) {
    open("start");
    // The id is kept because the name proves nothing: each scene's own copy is called "BG music"
    // too.
    const ObjectId first = world().find("BG music")->id();
    EXPECT_TRUE(music().isPlaying());
    store.setInt("Useragree", 1);
    press("Canvas/yes");
    settle();
    ASSERT_EQ(engine().sceneName(), "login");
    ASSERT_TRUE(world().find("BG music"));
    EXPECT_EQ(world().find("BG music")->id(), first);

    // "levelselect" and "thanks" hold their own copy for a start on their own.
    for (const char* scene : {"levelselect", "thanks", "levelselect"}) {
        // The frame inside open() is enough for the new scene's copy to remove itself, so one
        // object must be left at once.
        open(scene);
        EXPECT_EQ(musicObjects(), 1) << scene;
        EXPECT_EQ(world().find("BG music")->id(), first) << scene;
        EXPECT_EQ(music().plays(), 1) << "the track was never restarted";
    }
    // The static instance must still name the survivor; a copy that registered itself before going
    // away would leave it wrong.
    EXPECT_EQ(frontend::AudioSources::audioSourcesInstance.get(),
              world().find("BG music")->getComponent<frontend::AudioSources>());
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Frontend, ASceneStartedOnItsOwnKeepsItsOwnMusic) {
    open("levelselect");
    ASSERT_EQ(musicObjects(), 1);
    EXPECT_TRUE(music().isPlaying());
    // The first music object becomes persistent whichever scene brings it, so a run started here
    // keeps its music just as one begun at "start" does.
    EXPECT_TRUE(world().isPersistent(*world().find("BG music")));
}

TEST_F(Frontend, SliderSetsTheVolumeAndExactlyOneMusicIconShowsFromTheNextFrame) {
    open("levelselect");
    auto& slider = *at("Canvas/volume").getComponent<Slider>();
    EXPECT_FLOAT_EQ(slider.value, music().volume) << "the slider starts at the music's volume";
    struct Step {
        float value;
        bool muteIcon;
    };
    // Zero is crossed in both directions, and 0.01 shows that the mute icon stands for exactly
    // zero, not for "very quiet".
    for (const Step step :
         {Step{0.f, true}, Step{0.3f, false}, Step{0.f, true}, Step{0.01f, false}, Step{1.f, false}}) {
        // The volume follows inside setValue(), but the icons are switched by the next frame,
        // hence the frame between the two checks.
        slider.setValue(step.value);
        EXPECT_FLOAT_EQ(music().volume, step.value);
        frames(1);
        EXPECT_EQ(at("Canvas/musicmute").activeSelf(), step.muteIcon) << step.value;
        EXPECT_EQ(at("Canvas/musicimage").activeSelf(), !step.muteIcon) << step.value;
    }
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Frontend, ChangeMusicLevelWithoutASliderChangesNothing) {
    open("levelselect");
    const float before = music().volume;
    // True means the method was found and called. Called by name, with no slider passed along, it
    // must leave the volume alone and log nothing.
    EXPECT_TRUE(engine().callMethod(at("uievents"), "ChangeMusicLevel"));
    EXPECT_EQ(music().volume, before);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Frontend, ThanksMutesTheMusicAndLevelSelectUnmutesItAtTheSameVolume) {
    open("start");
    open("levelselect");
    // Sets a volume unlike the usual ends of the slider, so a reset on the way through "thanks"
    // would show.
    at("Canvas/volume").getComponent<Slider>()->setValue(0.25f);
    open("thanks");
    EXPECT_TRUE(music().mute);
    frames(30);
    EXPECT_TRUE(music().mute) << "only level select unmutes";

    press("Canvas/back");  // free: the thanks screen keeps no lives
    // Steps frame by frame and stops as soon as the scene name changes, because the music is still
    // muted only at that moment; settle() would run past it. The limit of 60 frames keeps a change
    // that never comes from looping for ever.
    for (int i = 0; i < 60 && engine().sceneName() != "levelselect"; ++i) frames(1);
    ASSERT_EQ(engine().sceneName(), "levelselect");
    EXPECT_TRUE(music().mute) << "no frame has run in level select yet";
    frames(1);
    EXPECT_FALSE(music().mute);
    EXPECT_FLOAT_EQ(music().volume, 0.25f);
    EXPECT_FLOAT_EQ(at("Canvas/volume").getComponent<Slider>()->value, 0.25f);
    EXPECT_EQ(store.getInt("life", -1), -1) << "leaving the thanks screen charged no life";

    music().mute = true;  // whatever mutes it in level select is undone
    frames(1);
    EXPECT_FALSE(music().mute);
}

// A holder with two audio sources (0.2 and 0.7) and a slider at 0.5.
std::string sliderScene(const std::string& holder, int index, bool slider = true) {
    // The slider comes before the AudioSourceSlider in the component list. Passing false leaves it
    // out, for the case where there is nothing to set. The holder name goes into the JSON as it
    // is, so it must not contain quotes.
    return R"({"objects": [
      {"name": "speakers", "components": [{"type": "AudioSource", "volume": 0.2}, {"type": "AudioSource", "volume": 0.7}]},
      {"name": "slider", "components": [)" +
           std::string(slider ? R"({"type": "Slider", "value": 0.5}, )" : "") +
           R"({"type": "AudioSourceSlider", "audioSourceHolderName": ")" + holder + R"(", "audioSourceIndex": )" +
           std::to_string(index) + "}]}]}";
}

TEST_F(Frontend, AudioSourceSliderTakesTheVolumeOfTheChosenSourceOrKeepsItsSceneValue) {
    struct Case {
        const char* name;
        std::string scene;
        float value;
    };
    // Indices 0 and 1 are valid and give 0.2 and 0.7. An index of -1 or 2, an empty holder name
    // and an unknown one must leave the slider at the 0.5 of its scene.
    const std::vector<Case> cases{
        {"first", sliderScene("speakers", 0), 0.2f},  {"second", sliderScene("speakers", 1), 0.7f},
        {"below", sliderScene("speakers", -1), 0.5f}, {"count", sliderScene("speakers", 2), 0.5f},
        {"noname", sliderScene("", 0), 0.5f},         {"noholder", sliderScene("nobody", 0), 0.5f},
    };
    for (const Case& c : cases) {
        scenes.add(c.name, c.scene);
        open(c.name);
        EXPECT_FLOAT_EQ(at("slider").getComponent<Slider>()->value, c.value) << c.name;
    }
    // With no slider there is no value to compare: the scene only has to load and run its frame.
    // The error check after it covers the earlier cases too, so a bad index or holder is passed
    // over silently.
    scenes.add("noslider", sliderScene("speakers", 0, false));
    open("noslider");
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// --- the intro overlay ---------------------------------------------------------------

TEST_F(Frontend, IntroWaitsForATapThenPlaysAndGoesTwoSecondsAfterTheFirstTap) {
    open("start");
    GameObject& intro = at("Canvas/intro");
    auto* animator = intro.getComponent<frontend::Animator>();
    // Two idle seconds, as long as the overlay lives after a tap. If loading the scene started
    // that time, the overlay would be gone here.
    frames(120);
    EXPECT_FALSE(animator->enabled());
    EXPECT_EQ(intro.transform().localScale, (Vec3{1, 1, 1})) << "no animation before the tap";

    const ObjectId id = intro.id();
    tap(270, 480);  // over the agreement link: the overlay on top takes the tap
    EXPECT_TRUE(app.urls.empty());
    EXPECT_TRUE(animator->enabled());
    EXPECT_LT(intro.transform().localScale.x, 1.f);
    // The count runs from the frame of the first pointer-down: 1 for its release, 58 here, 2 for
    // the second tap and 58 more make 119.
    frames(58);
    tap(270, 100);  // a second tap, one second after the first, changes nothing
    frames(58);     // 119 frames (1.983 s) after the frame of the first tap
    // Must come before the next use of the intro reference, which is only valid while the object
    // exists; ASSERT stops the test otherwise.
    ASSERT_NE(world().object(id), nullptr);
    EXPECT_EQ(intro.transform().localScale, (Vec3{0, 0, 1})) << "the animation has played out";
    frames(1);  // 120 frames: two seconds
    // Looked up by id, not through the reference, since the object has been destroyed by now.
    EXPECT_EQ(world().object(id), nullptr);
    EXPECT_TRUE(app.urls.empty());
    EXPECT_FALSE(app.quitFlag);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// --- the scene files ---------------------------------------------------------------------

TEST_F(Frontend, EveryMenuSceneLoadsAndRunsASecondWithoutErrors) {
    for (const char* name : {"start", "login", "levelselect", "thanks", "hide"}) {
        open(name);
        // Errors can come from later frames as well as from loading, so each scene runs for a
        // second, and the name check shows that none leaves on its own.
        frames(60);
        EXPECT_EQ(engine().sceneName(), name);
    }
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(Frontend, TheSecretRoomLeadsBackToLevelSelect) {
    open("hide");
    // Only the target's name is read and the button is not pressed: the fixture's constructor adds
    // no "level9" scene.
    EXPECT_EQ(at("Canvas/secretlevel").getComponent<progress::ChangeSceneButtonEvent>()->targetSceneName, "level9");
    press("Canvas/back");
    settle();
    EXPECT_EQ(engine().sceneName(), "levelselect");
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

}  // namespace
}  // namespace enginetest
