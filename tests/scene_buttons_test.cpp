// Scene buttons: a press charges a life when the scene keeps lives, then
// changes scene behind the black fade (ChangeScene) or at once (playgame);
// with no life left the scene stays and the add-life dialog opens.
#include "progress/scene_buttons.h"
#include "progress/life_manager.h"
#include "progress/register.h"
#include "support/engine_fixture.h"

#include <ostream>
#include <string>
#include <utility>

namespace enginetest {
namespace {

using progress::ChangeSceneButtonEvent;
using progress::RetryButtonEvents;

// The two buttons of a menu, wired as scenes wire them; `target` is the
// scene both lead to.
std::string buttons(const std::string& target) {
    // The result is two array elements joined by a comma, with no brackets around them, so it is
    // valid JSON only inside a caller's "objects" array. The raw string is broken around target,
    // which goes between the JSON quotes unescaped: a name holding a quote or a backslash would
    // break the scene.
    return R"({"name": "change", "components": [
       {"type": "ChangeSceneButtonEvent", "targetSceneName": ")" +
           target + R"("},
       {"type": "Button", "onClick": [{"target": "change", "method": "ChangeScene"}]}]},
     {"name": "retry", "components": [
       {"type": "RetryButtonEvents", "levelname": ")" +
           target + R"("},
       {"type": "Button", "onClick": [{"target": "retry", "method": "playgame"}]}]})";
}

// The panel and title paths given to LifeManager must match the Canvas tree written below it. Both
// dialogs start inactive, so an active add-life dialog after a press can only have been opened
// since the load.
std::string menuWithLives(const std::string& target) {
    return R"({"objects": [
     {"name": "LifeManager", "components": [{"type": "LifeManager",
        "addlifepanel": "Canvas/addlife", "continuspanel": "Canvas/revive",
        "addlifetitletext": "Canvas/addlife/title"}]},
     {"name": "Canvas", "children": [
        {"name": "addlife", "active": false, "children": [{"name": "title", "components": [{"type": "Text"}]}]},
        {"name": "revive", "active": false}]},
     )" + buttons(target) +
           "]}";
}

// With neither a LifeManager nor a Canvas here, looking up the add-life dialog gives null, and
// Press then skips its dialog checks.
std::string menuWithoutLives(const std::string& target) { return R"({"objects": [)" + buttons(target) + "]}"; }

// The marker stands in the level alone, so finding it shows that the world's objects were replaced
// and not just the scene's name.
constexpr const char* kLevel = R"({"objects": [{"name": "levelmarker"}]})";

// Each test gets its own fixture, so a life count stored by one does not reach the next. Within a
// test the store outlives scene changes, which is how lives carry from one visit to another.
class SceneButtons : public EngineFixture {
protected:
    SceneButtons() {
        progress::registerComponents(registry);
        scenes.add("menu", menuWithLives("level1"));
        scenes.add("plainmenu", menuWithoutLives("level1"));
        // No scene called "nowhere" is added, so both buttons of this menu lead to a target that
        // cannot be loaded.
        scenes.add("brokenmenu", menuWithLives("nowhere"));
        scenes.add("level1", kLevel);
    }

    // A failed ASSERT in a void helper leaves only the helper, not the test that called it, so the
    // errors are printed here, where the load failed.
    void open(const char* scene) {
        ASSERT_TRUE(engine().loadSceneNow(scene)) << ::testing::PrintToString(errors());
        frames(1);
    }
    // Presses a button as a tap does: through its click bindings.
    void press(const char* button) { ASSERT_TRUE(world().find(button)->getComponent<Button>()->click()); }
    // The name must be that of a button built by buttons(): the object is dereferenced unchecked,
    // and whatever lacks the first component is taken to have the second.
    int buttonLife(const char* button) {
        GameObject& o = *world().find(button);
        if (auto* c = o.getComponent<ChangeSceneButtonEvent>()) return c->life;
        return o.getComponent<RetryButtonEvents>()->life;
    }
    // Finds the dialog while it is inactive too, which the checks that it stayed closed depend on.
    // Null in "plainmenu".
    GameObject* addLifeDialog() { return world().findByPath("Canvas/addlife"); }
};

// In stored and storedAfter, -1 means the key is absent. In buttonLife it is a real value: a press
// with 0 lives leaves the button at 0 - 1 = -1 while the store keeps 0.
struct PressCase {
    const char* name;
    const char* scene;
    const char* button;
    int stored;       // "life" before the press; -1: absent
    int buttonLife;   // the button's life after the press
    int storedAfter;  // -1: still absent
    bool loads;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PressCase; without it a failing case would be shown as raw bytes.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class Press : public SceneButtons, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Press, ChargesALifeWhenTheSceneKeepsLivesAndChangesSceneOnlyIfOneWasLeft) {
    const PressCase& c = GetParam();
    // A negative count leaves the key unset instead of storing -1, so the lives component has to
    // fall back on its own starting count. "ChangeSpendsOneOfTen" shows that count to be 10, since
    // one press leaves 9.
    if (c.stored >= 0) store.setInt("life", c.stored);
    open(c.scene);

    press(c.button);
    EXPECT_EQ(buttonLife(c.button), c.buttonLife);
    // The default of -1 tells an absent key from a stored 0: without lives, a retry must not
    // create the key.
    EXPECT_EQ(store.getInt("life", -1), c.storedAfter);
    if (GameObject* dialog = addLifeDialog()) {
        EXPECT_EQ(dialog->activeSelf(), !c.loads) << "the add-life dialog opens exactly when no life was left";
        if (!c.loads) {
            EXPECT_EQ(world().findByPath("Canvas/addlife/title")->getComponent<Text>()->text, "没有体力了");
        }
    }

    // The frames run in the refused cases as well, so a scene change that came late would still be
    // caught.
    frames(60);  // a real second: long enough for the fade
    EXPECT_EQ(engine().sceneName(), c.loads ? "level1" : c.scene);
    EXPECT_EQ(static_cast<bool>(world().find("levelmarker")), c.loads);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// A button life of 6 means the press never took a count from a lives component. In the scenes with
// lives, the button ends at the old count less one: 1 gives 0, the default 10 gives 9, and 0 gives
// -1, the value that goes with staying.
INSTANTIATE_TEST_SUITE_P(SceneButtons, Press,
                         ::testing::Values(PressCase{"ChangeWithoutLivesIsFree", "plainmenu", "change", 0, 6, 0, true},
                                           PressCase{"RetryWithoutLivesIsFree", "plainmenu", "retry", -1, 6, -1, true},
                                           PressCase{"ChangeSpendsTheLastLife", "menu", "change", 1, 0, 0, true},
                                           PressCase{"RetrySpendsTheLastLife", "menu", "retry", 1, 0, 0, true},
                                           PressCase{"ChangeSpendsOneOfTen", "menu", "change", -1, 9, 9, true},
                                           PressCase{"ChangeWithNoLifeStays", "menu", "change", 0, -1, 0, false},
                                           PressCase{"RetryWithNoLifeStays", "menu", "retry", 0, -1, 0, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SceneButtons, ChangeSceneLoadsBehindABlackCoverAfterHalfARealSecond) {
    open("plainmenu");
    engine().time().timeScale = 0;  // a paused game still leaves by the fade
    press("change");
    ASSERT_TRUE(engine().fade().covering());
    EXPECT_EQ(engine().fade().color(), (Color{0, 0, 0, 1}));

    // Nine steps make 0.45 s, short of the half second. Two more make 0.55 s, so the result does
    // not hang on whether ten rounded steps of 0.05 add up to exactly 0.5.
    frames(9, 0.05);
    EXPECT_EQ(engine().sceneName(), "plainmenu") << "0.45 s: still covering";
    frames(2, 0.05);
    EXPECT_EQ(engine().sceneName(), "level1");
}

TEST_F(SceneButtons, PlaygameLoadsAtTheEndOfTheFrameWithoutAFade) {
    open("plainmenu");
    press("retry");
    EXPECT_FALSE(engine().fade().active());
    EXPECT_EQ(engine().sceneName(), "plainmenu") << "not inside the press";
    frames(1);
    EXPECT_EQ(engine().sceneName(), "level1");
}

TEST_F(SceneButtons, TheLastLifeTakesYouInAndTheNextTripFindsNoneLeft) {
    const char* which[] = {"change", "retry"};
    for (const char* button : which) {
        SCOPED_TRACE(button);
        // Set again for each button, because the first round leaves 0 in the store.
        store.setInt("life", 1);
        open("menu");
        press(button);
        frames(60);
        ASSERT_EQ(engine().sceneName(), "level1");

        open("menu");  // back in the menu: a new lives component reads the store
        press(button);
        EXPECT_EQ(buttonLife(button), -1);
        EXPECT_TRUE(addLifeDialog()->activeSelf());
        frames(60);
        EXPECT_EQ(engine().sceneName(), "menu");
        EXPECT_EQ(store.getInt("life", -1), 0);
    }
}

// A button leading nowhere costs no life (and, with none left, opens no
// add-life dialog): nothing happens but one error line.
TEST_F(SceneButtons, AMissingSceneCostsNothingIsReportedAndTheMenuKeepsRunning) {
    const std::pair<const char*, int> cases[] = {{"change", 5}, {"retry", 5}, {"change", 0}, {"retry", 0}};
    for (const auto& [button, lives] : cases) {
        SCOPED_TRACE(std::string(button) + " with " + std::to_string(lives) + " lives");
        store.setInt("life", lives);
        // Cleared before the load, so the single error expected below covers both opening the menu
        // and pressing the button in this round.
        log.entries.clear();
        open("brokenmenu");
        press(button);
        EXPECT_FALSE(engine().fade().active());
        frames(60);
        EXPECT_EQ(engine().sceneName(), "brokenmenu");
        // Checked after the wait, so a charge made late would show as well. The rounds with 0
        // lives prove that the target is checked before the lives are: otherwise the button would
        // hold -1 and the dialog would be open.
        EXPECT_EQ(store.getInt("life", -1), lives);
        EXPECT_EQ(buttonLife(button), 6) << "untouched";
        EXPECT_FALSE(addLifeDialog()->activeSelf());
        ASSERT_EQ(errors().size(), 1u) << ::testing::PrintToString(errors());
        EXPECT_NE(errors()[0].find("\"nowhere\" cannot be loaded"), std::string::npos) << errors()[0];
        ASSERT_TRUE(world().find(button));
        EXPECT_TRUE(world().find(button)->getComponent<Button>()->isLive());
        EXPECT_TRUE(world().find("LifeManager")->getComponent<progress::LifeManager>()->isLive());
    }
}

}  // namespace
}  // namespace enginetest
