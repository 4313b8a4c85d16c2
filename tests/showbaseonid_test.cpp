// The channel-gated element: which stored channel ids show it in each mode,
// set in both directions, decided once half a second of game time after the
// scene starts (so a paused start waits).
#include "sdk/showbaseonid.h"
#include "sdk/register.h"
#include "support/engine_fixture.h"

#include <optional>
#include <string>

namespace enginetest {
namespace {

class ChannelGate : public EngineFixture {
protected:
    ChannelGate() { draviksdk::registerComponents(registry); }

    // A scene with the element (active or not) and its gate.
    void load(bool forButton, bool elementActive) {
        const std::string scene = std::string(R"({"objects": [
          {"name": "Canvas", "children": [{"name": "vip", "active": )") +
                                  (elementActive ? "true" : "false") + R"(}]},
          {"name": "gate", "components": [{"type": "showbaseonid", "uiobj": "Canvas/vip", "isforbutton": )" +
                                  (forButton ? "true" : "false") + "}]}]}";
        const std::string name = "menu" + std::to_string(++scenesMade);  // the source keeps the first of a name
        scenes.add(name, scene);
        ASSERT_TRUE(engine().loadSceneNow(name));
        element = world().findByPath("Canvas/vip");
        ASSERT_NE(element, nullptr);
    }
    draviksdk::showbaseonid& gate() { return *world().find("gate")->getComponent<draviksdk::showbaseonid>(); }

    GameObject* element = nullptr;
    int scenesMade = 0;
};

TEST_F(ChannelGate, StoredIdsShowOrHideTheElementInEachMode) {
    struct Case {
        std::optional<std::string> stored;
        bool shownForButton;
        bool shownWide;
    };
    const Case cases[] = {
        {std::nullopt, false, false},  {"", false, false},          {"2031405701", true, true},
        {"2031400401", false, true},   {"2031401001", false, true}, {"ch-2031405701", true, true},
        {"x2031400401y", false, true}, {"203140570", false, false}, {"2031405700", false, false},
        {"desktop", false, false},
    };
    for (const Case& c : cases) {
        for (const bool forButton : {true, false}) {
            const bool expected = forButton ? c.shownForButton : c.shownWide;
            SCOPED_TRACE((c.stored ? "\"" + *c.stored + "\"" : std::string("nothing stored")) +
                         (forButton ? ", button" : ", wide"));
            if (c.stored) store.setString("channelId", *c.stored);
            log.entries.clear();  // the read line must come from this run
            // The element starts the other way, so the decision must set it.
            load(forButton, !expected);
            frames(40);  // past half a second
            EXPECT_EQ(element->activeSelf(), expected);
            EXPECT_EQ(gate().id, c.stored.value_or(""));
            EXPECT_TRUE(log.contains("从存储中读取渠道ID" + c.stored.value_or("")));
            shutdown();
            store.setString("channelId", "");
        }
    }
}

TEST_F(ChannelGate, TheDecisionComesHalfASecondOfGameTimeAfterTheStart) {
    load(true, false);
    frames(1);                                   // the gate starts
    store.setString("channelId", "2031405701");  // reported just after the start: still in time
    frames(28);
    EXPECT_FALSE(element->activeSelf()) << "before half a second";
    frames(3);
    EXPECT_TRUE(element->activeSelf());

    store.setString("channelId", "2031400401");
    frames(120);
    EXPECT_TRUE(element->activeSelf()) << "one decision per start";
}

TEST_F(ChannelGate, APausedStartWaitsForGameTime) {
    store.setString("channelId", "2031405701");
    load(false, false);
    engine().time().timeScale = 0;
    frames(180);  // three seconds of real time
    EXPECT_FALSE(element->activeSelf());
    EXPECT_FALSE(log.contains("从存储中读取渠道ID"));
    engine().time().timeScale = 1;
    frames(31);
    EXPECT_TRUE(element->activeSelf());
}

}  // namespace
}  // namespace enginetest
