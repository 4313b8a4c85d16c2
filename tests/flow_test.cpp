// The whole game as a new player meets it, played by input scripts through
// the headless runner with the desktop stand-in of the publisher's SDK: the
// start screen, the agreement, the login, level select, a level with a
// revive, and the advert, exit and channel paths around them.
#include "app/headless_run.h"
#include "gameplay/box.h"
#include "platform/core/ui_components.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "support/headless_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kLevels = std::string(VELNOR_TEST_DATA) + "/levels/";
constexpr platform::Color kStarOn{1, 0.82f, 0.2f, 1};

class Flow : public enginetest::HeadlessScriptTest {
protected:
    // Values a player already has before the run starts.
    void given(const std::string& key, int value) {
        platform::MemoryLog log;
        std::filesystem::create_directories(dataDir());
        platform::SettingsStore saved(platform::openSqliteStore((dataDir() / "settings.db").string(), log));
        saved.setInt(key, value);
        saved.flush();
    }
    std::string script(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }

    app::HeadlessRun& start(const std::string& scene, const std::string& input, bool manualSdk = false,
                            const std::string& channel = "desktop") {
        app::RunOptions o = options(scene, input);
        o.sdkManual = manualSdk;
        o.channelId = channel;
        return open(o);
    }

    const std::string& scene() { return run_->engine().sceneName(); }
    float timeScale() { return run_->engine().time().timeScale; }
    gameplay::Box* box() {
        platform::GameObject* body = find("playerbody");
        return body ? body->getComponent<gameplay::Box>() : nullptr;
    }
    bool buttonOpen(const char* name) {
        platform::GameObject* o = find(name);
        auto* b = o ? o->getComponent<platform::Button>() : nullptr;
        return b && b->enabled();
    }
};

TEST_F(Flow, ANewPlayerGoesFromTheStartScreenThroughARevivedLevelBackToLevelSelect) {
    app::HeadlessRun& run = start("start", kLevels + "new_player_flow.txt");
    EXPECT_EQ(scene(), "start");

    run.runUntil(4.4);  // agreed twice: the login screen shows its button
    EXPECT_EQ(scene(), "login");
    EXPECT_EQ(stored("Useragree"), 1);
    EXPECT_TRUE(active("loginbutton"));
    EXPECT_EQ(run.session().store().getString("channelId", ""), "desktop");

    run.runUntil(6.4);  // logged in through the SDK: level select, everything locked
    EXPECT_EQ(scene(), "levelselect");
    EXPECT_TRUE(logged("DravikImp - GameRoleLogin(): gameUserInfoJson={\"roleId\":\"desktop-"));
    for (const char* level : {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"}) EXPECT_FALSE(buttonOpen(level)) << level;
    EXPECT_TRUE(buttonOpen("first"));
    EXPECT_EQ(run.session().store().getInt("life", 10), 10);

    run.runUntil(7.5);  // the first level costs a life
    EXPECT_EQ(scene(), "game");
    EXPECT_EQ(stored("life"), 9);

    run.runUntil(11.4);  // one death: the revive dialog over a paused game
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isplayerdead);
    EXPECT_TRUE(active("revivedialog"));
    EXPECT_EQ(timeScale(), 0.f);

    run.runUntil(14.4);  // the advert plays on real time; the game stays paused
    EXPECT_TRUE(run.session().sdk().advertPlaying());
    EXPECT_TRUE(active("revivedialog"));
    EXPECT_EQ(timeScale(), 0.f);

    run.runUntil(14.6);  // watched to the end: revived, counting down
    EXPECT_FALSE(run.session().sdk().advertPlaying());
    EXPECT_FALSE(active("revivedialog"));
    EXPECT_TRUE(active("countdown"));
    EXPECT_EQ(timeScale(), 1.f);
    EXPECT_TRUE(logged("开始复活"));

    run.runUntil(28);  // finished
    EXPECT_EQ(stored("gametask1"), 1);
    EXPECT_EQ(stored("level0"), 1);
    EXPECT_EQ(stored("gamepercent"), 100);
    EXPECT_TRUE(active("gamefinished"));
    EXPECT_TRUE(buttonOpen("next1")) << "a completed level opens its next-level buttons";

    run.runUntil(30);  // back in level select: the next level is open, the stars coloured
    EXPECT_EQ(scene(), "levelselect");
    EXPECT_TRUE(buttonOpen("l1"));
    EXPECT_FALSE(buttonOpen("l2"));
    platform::GameObject* star = run.engine().world().findByPath("Canvas/levels/first/stars/star1");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getComponent<platform::Image>()->color, kStarOn);
    EXPECT_EQ(stored("life"), 9);
    EXPECT_EQ(errors(), "");
}

// The flow up to the revive dialog's confirmation, from the new-player script.
std::string toTheReviveAdvert() {
    std::ifstream in(kLevels + "new_player_flow.txt");
    std::string line, out;
    while (std::getline(in, line)) {
        out += line + "\n";
        if (line.find("click reviveconfirm") != std::string::npos) break;
    }
    return out;
}

TEST_F(Flow, AnAdvertClosedEarlyLeavesTheReviveDialogOpenAndPaused) {
    app::HeadlessRun& run = start("start", script("early.txt", toTheReviveAdvert() + "12.5 ad close\n"));
    run.runUntil(13.5);
    EXPECT_FALSE(run.session().sdk().advertPlaying());
    EXPECT_TRUE(active("revivedialog"));
    EXPECT_EQ(timeScale(), 0.f);
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isplayerdead);
    EXPECT_FALSE(active("countdown"));
    run.runUntil(17);  // nothing comes later either
    EXPECT_TRUE(active("revivedialog"));
    EXPECT_EQ(errors(), "");
}

TEST_F(Flow, TheExtraLivesOfferAtZeroLivesGrantsTwo) {
    given("Useragree", 1);
    given("life", 0);
    app::HeadlessRun& run = start("login", script("lives.txt",
                                                  "0.5 click loginbutton\n"
                                                  "2.5 click first\n"
                                                  "3 click addlifeconfirm\n"));
    run.runUntil(2.9);
    EXPECT_EQ(scene(), "levelselect");
    EXPECT_TRUE(active("addlifedialog")) << "no life: the offer opens and the level does not";
    run.runUntil(5.9);
    EXPECT_EQ(stored("life"), 0);
    run.runUntil(6.2);
    EXPECT_EQ(stored("life"), 2);
    EXPECT_EQ(scene(), "levelselect");
    EXPECT_EQ(errors(), "");
}

TEST_F(Flow, TheBackKeyAsksTheSdkToExitAndQuitsOnlyWhenConfirmed) {
    given("Useragree", 1);
    app::HeadlessRun& run = start("login", script("exit.txt",
                                                  "0.5 key back\n"
                                                  "1 exit cancel\n"
                                                  "1.5 key back\n"
                                                  "2 exit confirm\n"));
    run.runUntil(0.9);
    EXPECT_TRUE(run.session().sdk().exitPending());
    run.runUntil(1.4);
    EXPECT_FALSE(run.session().app().quitRequested());
    run.runUntil(10);
    EXPECT_TRUE(run.session().app().quitRequested());
    EXPECT_LT(run.frames(), 2.2 * 60) << "the run ends when the game quits";
    EXPECT_EQ(errors(), "");
}

TEST_F(Flow, TheMoreGamesButtonFollowsTheStoredChannel) {
    given("Useragree", 1);
    for (const auto& [channel, shown] : {std::pair{"2031405701", true}, std::pair{"desktop", false}}) {
        app::HeadlessRun& run = start("login", script("channel.txt", "0.5 click loginbutton\n"), false, channel);
        run.runUntil(3);
        EXPECT_EQ(scene(), "levelselect");
        EXPECT_EQ(run.session().store().getString("channelId", ""), channel);
        EXPECT_EQ(active("moregames"), shown) << channel;
        run_.reset();
    }
}

TEST_F(Flow, SdkMessagesFromAScriptDecideTheLoginAndTheRevive) {
    // The SDK answers nothing by itself; the script plays its part, messages
    // of the wrong shape included, which change nothing.
    std::string text = toTheReviveAdvert();
    const std::string login = "4.5 click loginbutton\n";
    text.insert(text.find(login) + login.size(),
                "4.6 sdk loginCb {\"code\":1}\n"
                "4.7 sdk loginCb {\"code\":0,\"data\":\"desktop-x\"}\n"
                "4.8 sdk loginCb {\"code\":0,\"data\":{\"dvOpenId\":\"player-1\"}}\n");
    text +=
        "12 sdk showAdCb {\"code\":0}\n"
        "12.1 sdk showAdCb {\"code\":0}\n"
        "12.2 sdk showAdCb {\"code\":\"3\"}\n"
        "12.3 sdk showAdCb not json\n"
        "12.4 sdk getChannelIdCb {\"code\":0,\"data\":{\"channelId\":\"2031405701\"}}\n"
        "12.5 sdk showAdCb {\"code\":3}\n"
        "13 sdk showAdCb {\"code\":3}\n";
    app::HeadlessRun& run = start("start", script("manual.txt", text), true);
    run.runUntil(4.75);
    EXPECT_EQ(scene(), "login") << "a failed or malformed login leaves the player on the login screen";
    run.runUntil(12.45);
    EXPECT_TRUE(logged("\"roleId\":\"player-1\",\"roleName\":\"player-1\""));
    EXPECT_TRUE(active("revivedialog")) << "two rewards and no close yet: still waiting";
    EXPECT_EQ(timeScale(), 0.f);
    run.runUntil(12.6);
    EXPECT_FALSE(active("revivedialog"));
    EXPECT_TRUE(active("countdown"));
    run.runUntil(13.2);  // a second close without a new reward revives nobody
    std::size_t revives = 0;
    for (const auto& e : log_.entries) revives += e.text == "开始复活";
    EXPECT_EQ(revives, 1u);
    EXPECT_EQ(run.session().store().getString("channelId", "none"), "none") << "data must be a text holding JSON";
    EXPECT_EQ(errors(), "");
}

}  // namespace

namespace {

TEST_F(Flow, TheLogNamesEveryScenePlayedThrough) {
    app::HeadlessRun& run = start("start", kLevels + "new_player_flow.txt");
    run.runUntil(30);
    std::vector<std::string> loaded;
    for (const auto& e : log_.entries)
        if (!e.isError && e.text.starts_with("scene \"") && e.text.ends_with("\" loaded")) loaded.push_back(e.text);
    EXPECT_EQ(loaded, (std::vector<std::string>{"scene \"start\" loaded", "scene \"login\" loaded",
                                                "scene \"levelselect\" loaded", "scene \"game\" loaded",
                                                "scene \"levelselect\" loaded"}));
}

TEST_F(Flow, DraggingTheVolumeSliderSetsTheMusicVolume) {
    // The slider spans x 360..520, y 25..55 at the top of level select.
    app::HeadlessRun& run = start("levelselect", script("drag.txt",
                                                        "1 down 370 40\n"
                                                        "1.1 move 490 40\n"
                                                        "1.2 move 600 40\n"
                                                        "1.3 up 400 40\n"
                                                        "1.5 move 510 40\n"));
    const auto volume = [&] { return find("volume")->getComponent<platform::Slider>()->value; };
    const auto music = [&] { return find("BG music")->getComponent<platform::AudioSource>()->volume; };
    run.runUntil(1.05);
    EXPECT_NEAR(volume(), 10.f / 160, 1e-4f) << "set where the pointer went down";
    run.runUntil(1.15);
    EXPECT_NEAR(volume(), 130.f / 160, 1e-4f);
    EXPECT_NEAR(music(), 130.f / 160, 1e-4f) << "the music follows the slider";
    run.runUntil(1.25);
    EXPECT_FLOAT_EQ(volume(), 1.f) << "past the end it stops at the end";
    run.runUntil(1.6);
    EXPECT_NEAR(volume(), 40.f / 160, 1e-4f) << "let go at 400; moving afterwards changes nothing";
    EXPECT_EQ(errors(), "");
}

// A player who keeps tapping at one spot through a death: the revive dialog
// opens with no button under that spot and its buttons take no press while
// it pops in, so no advert starts; and once the player starts one on
// purpose, tapping on at the spot cannot close it unrewarded.
class TappingOn : public Flow, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // The new player's way into the first level, then six hops at the spot.
    static constexpr const char* kHops =
        "0.5 tap\n3 click yes\n4 click yes\n4.5 click loginbutton\n6.5 click first\n"
        "7.35 tap X Y\n7.8 tap X Y\n8.45 tap X Y\n9.05 tap X Y\n"
        "9.65 tap X Y\n10.3 tap X Y\n";
    std::string at(std::string text) const {
        const auto [x, y] = GetParam();
        for (std::size_t i; (i = text.find("X Y")) != std::string::npos;)
            text.replace(i, 3, std::to_string(x) + " " + std::to_string(y));
        return text;
    }
    // The frame the box dies in after the six hops.
    int deathFrame() {
        app::HeadlessRun& probe = start("start", script("probe.txt", at(kHops)));
        for (int f = 600; f < 1200; ++f) {
            probe.runUntil(f / 60.0);
            if (box() && box()->isplayerdead) return f;
        }
        ADD_FAILURE() << "the box did not die";
        return 0;
    }
    // Taps every three frames at the spot from `from` until 18 s.
    std::string tapping(int from) const {
        std::string out;
        for (int f = from; f < 1080; f += 3) out += std::to_string(f / 60.0 + 1e-4) + " tap X Y\n";
        return at(out);
    }
    int count(std::string_view text) const {
        int n = 0;
        for (const auto& e : log_.entries) n += e.text.find(text) != std::string::npos;
        return n;
    }
};

TEST_P(TappingOn, StartsNoAdvertFromTheReviveDialog) {
    const int death = deathFrame();
    run_.reset();  // a fresh player again
    std::filesystem::remove_all(dataDir());
    log_.entries.clear();
    app::HeadlessRun& run = start("start", script("taps.txt", at(kHops) + tapping(death)));
    run.runUntil(18);
    EXPECT_TRUE(active("revivedialog")) << "open all along, with nothing pressed";
    EXPECT_EQ(timeScale(), 0.f);
    EXPECT_EQ(count("showAd("), 0);
    EXPECT_EQ(count("用户没达成复活奖励"), 0) << "not declined either";
    EXPECT_EQ(errors(), "");
}

TEST_P(TappingOn, CannotCloseTheAdvertItWatchesUnrewarded) {
    const int death = deathFrame();
    run_.reset();  // a fresh player again
    std::filesystem::remove_all(dataDir());
    log_.entries.clear();
    app::HeadlessRun& run = start("start", script("taps.txt", at(kHops) + std::to_string(death / 60.0 + 0.5) +
                                                                  " click reviveconfirm\n" + tapping(death + 31)));
    run.runUntil(18);
    EXPECT_EQ(count("showAd("), 1);
    EXPECT_EQ(count(R"(showAdCb {"code":0})"), 1) << "watched to the end";
    EXPECT_TRUE(logged("开始复活"));
    EXPECT_EQ(errors(), "");
}

// The spot of the default tap (the dialog's confirm button where it opens
// when nothing is in the way), of its cancel button there, of its confirm
// button in each other place, of the advert's close button, and the bottom.
INSTANTIATE_TEST_SUITE_P(Spots, TappingOn,
                         ::testing::Values(std::pair{270, 480}, std::pair{270, 590}, std::pair{270, 250},
                                           std::pair{270, 710}, std::pair{486, 54}, std::pair{270, 900}),
                         [](const auto& p) {
                             return std::to_string(p.param.first) + "_" + std::to_string(p.param.second);
                         });

// Out of lives, a player who keeps tapping a level tile gets the add-life
// dialog with no button under that tile, so no advert starts by itself.
TEST_F(Flow, TappingOnATileWithNoLivesStartsNoAdvert) {
    given("life", 0);
    for (const char* flag : {"level0", "level1", "level2", "level3"}) given(flag, 1);
    std::string taps;
    for (int f = 60; f < 360; f += 3) taps += std::to_string(f / 60.0 + 1e-4) + " tap 270 500\n";  // tile l4
    app::HeadlessRun& run = start("levelselect", script("tile.txt", taps));
    run.runUntil(6.5);
    EXPECT_TRUE(active("addlifedialog"));
    int adverts = 0;
    for (const auto& e : log_.entries)  // asked for (no advert service here: an error line) or started
        adverts +=
            e.text.find("viewadDialogsubmit") != std::string::npos || e.text.find("showAd(") != std::string::npos;
    EXPECT_EQ(adverts, 0);
    EXPECT_EQ(scene(), "levelselect");
    EXPECT_EQ(errors(), "");
}

}  // namespace
