// The level-select screen and the star and next-level displays: what a
// completed level unlocks, which stars show, and that nothing ever locks
// again. The level-select screen is the shipped scene file; completing a
// level sets the flag the play scenes' finish rules name.
#include "progress/level_select.h"
#include "frontend/register.h"
#include "gameplay/finish_rules.h"
#include "gameplay/register.h"
#include "level_objects/register.h"
#include "progress/register.h"
#include "progress/scene_buttons.h"
#include "sdk/register.h"
#include "support/engine_fixture.h"
#include "support/shipped_scene.h"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {
namespace {

// The buttons in screen order with the scene each opens; each button after
// the first is unlocked by completing the level of the button before it.
struct LevelButton {
    const char* button;
    const char* scene;
};
constexpr std::array<LevelButton, 9> kButtons{{{"first", "game"},
                                               {"l1", "level2"},
                                               {"l2", "level1"},
                                               {"l3", "level3"},
                                               {"l4", "level4"},
                                               {"l5", "level5"},
                                               {"l6", "level8"},
                                               {"l7", "level6"},
                                               {"l8", "level7"}}};

constexpr Color kStarOff{0.35f, 0.35f, 0.4f, 1};
constexpr Color kStarOn{1, 0.82f, 0.2f, 1};

class LevelSelect : public EngineFixture {
protected:
    LevelSelect() {
        gameplay::registerComponents(registry);
        level_objects::registerComponents(registry);
        progress::registerComponents(registry);
        frontend::registerComponents(registry);
        draviksdk::registerComponents(registry);
        scenes.add("levelselect", shippedScene("levelselect"));
    }

    void open(const char* scene = "levelselect") {
        ASSERT_TRUE(engine().loadSceneNow(scene)) << ::testing::PrintToString(errors());
        frames(1);
    }
    GameObject& at(const std::string& path) {
        GameObject* o = world().findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    GameObject& button(const std::string& name) { return at("Canvas/levels/" + name); }

    // The locked look and the unlocked one are whole: all three parts agree.
    bool unlocked(const std::string& name) {
        GameObject& b = button(name);
        const bool open = b.getComponent<Button>()->enabled();
        EXPECT_EQ(b.getComponent<Image>()->enabled(), open) << name;
        if (GameObject* lock = b.findChild("enable")) {
            EXPECT_EQ(lock->getComponent<Image>()->enabled(), !open) << name;
        }
        return open;
    }
    Color star(const std::string& name, int k) {
        return button(name).findChild("stars")->findChild("star" + std::to_string(k))->getComponent<Image>()->color;
    }

    // What finishing `scene` writes to the unlock flags.
    void complete(const char* scene) {
        const gameplay::FinishRule* rule = gameplay::finishRuleFor(scene);
        ASSERT_NE(rule, nullptr) << scene;
        store.setInt("level" + std::to_string(rule->unlockFlag), 1);
    }
};

TEST_F(LevelSelect, AFreshInstallShowsTheFirstLevelOpenEverythingElseLockedAndNoStar) {
    open();
    frames(30);
    EXPECT_TRUE(unlocked("first"));
    for (std::size_t i = 1; i < kButtons.size(); ++i) {
        EXPECT_FALSE(unlocked(kButtons[i].button)) << kButtons[i].button;
        EXPECT_FALSE(button(kButtons[i].button).getComponent<Button>()->click()) << "a locked button does nothing";
    }
    for (const LevelButton& b : kButtons)
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(star(b.button, k), kStarOff) << b.button << " star " << k;
    frames(60);
    EXPECT_EQ(engine().sceneName(), "levelselect");
    EXPECT_EQ(store.getInt("life", -1), -1) << "no locked press charged a life";
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(LevelSelect, EveryButtonOpensItsLevelAndTheLevelBeforeItUnlocksIt) {
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        SCOPED_TRACE(kButtons[i].button);
        open();
        EXPECT_EQ(button(kButtons[i].button).getComponent<progress::ChangeSceneButtonEvent>()->targetSceneName,
                  kButtons[i].scene);
        // Only the buttons up to this one are open: each completion opens exactly the next.
        for (std::size_t j = 1; j < kButtons.size(); ++j) EXPECT_EQ(unlocked(kButtons[j].button), j <= i) << j;
        complete(kButtons[i].scene);
    }
}

struct UnlockCase {
    const char* completed;
    const char* button;  // nullptr: none
};

void PrintTo(const UnlockCase& c, std::ostream* os) { *os << c.completed; }

class Unlock : public LevelSelect, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(Unlock, CompletingALevelUnlocksOnlyTheButtonOfItsFlag) {
    const UnlockCase& c = GetParam();
    complete(c.completed);
    open();
    for (std::size_t i = 1; i < kButtons.size(); ++i) {
        const bool expected = c.button && std::string(c.button) == kButtons[i].button;
        EXPECT_EQ(unlocked(kButtons[i].button), expected) << kButtons[i].button;
    }
}

INSTANTIATE_TEST_SUITE_P(LevelSelect, Unlock,
                         ::testing::Values(UnlockCase{"game", "l1"}, UnlockCase{"level2", "l2"},
                                           UnlockCase{"level1", "l3"}, UnlockCase{"level3", "l4"},
                                           UnlockCase{"level8", "l7"}, UnlockCase{"level6", "l8"},
                                           UnlockCase{"level7", nullptr}, UnlockCase{"level9", nullptr}),
                         [](const auto& p) { return std::string(p.param.completed); });

TEST_F(LevelSelect, OnlyAFlagOfExactlyOneUnlocksAndTheStoreIsReadWhenTheScreenLoads) {
    store.setInt("level0", 2);
    store.setInt("level1", -1);
    open();
    EXPECT_FALSE(unlocked("l1"));
    EXPECT_FALSE(unlocked("l2"));
    auto& manager = *at("levelmanager").getComponent<progress::levelmanager>();
    EXPECT_EQ(manager.level1, 2);
    EXPECT_EQ(manager.level2, -1);

    store.setInt("level2", 1);  // completed while the screen is up: shows next time
    frames(5);
    EXPECT_FALSE(unlocked("l3"));
    open();
    EXPECT_TRUE(unlocked("l3"));
    EXPECT_EQ(at("levelmanager").getComponent<progress::levelmanager>()->level3, 1);
}

TEST_F(LevelSelect, AnUnlockedButtonChargesALifeAndFadesToItsLevel) {
    scenes.add("level1", R"({"objects": [{"name": "levelmarker"}]})");
    complete("level2");  // opens l2, which leads to "level1"
    open();
    ASSERT_TRUE(unlocked("l2"));
    EXPECT_TRUE(button("l2").getComponent<Button>()->click());
    EXPECT_EQ(store.getInt("life", -1), 9);
    frames(40);
    EXPECT_EQ(engine().sceneName(), "level1");
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(LevelSelect, StarsShowExactlyTheTasksFlaggedOne) {
    struct Case {
        const char* button;
        const char* scene;
        std::array<int, 3> tasks;  // -1: absent
    };
    const std::vector<Case> cases{
        {"l2", "level1", {1, -1, 1}},  // task 2 missing: first and third only
        {"l1", "level2", {1, 1, 1}},
        {"first", "game", {1, -1, -1}},  // "gametask2" and "gametask3" are never written
        {"l5", "level5", {1, 0, 2}},     // only exactly 1 counts
    };
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k)
            if (c.tasks[k] >= 0) store.setInt(std::string(c.scene) + "task" + std::to_string(k + 1), c.tasks[k]);
    open();
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(star(c.button, k + 1), c.tasks[k] == 1 ? kStarOn : kStarOff) << c.scene << " star " << k + 1;
    for (const char* other : {"l3", "l4", "l6", "l7", "l8"})
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(star(other, k), kStarOff) << other;
    auto& display = *button("l2").findChild("stars")->getComponent<progress::setlevelstar>();
    EXPECT_EQ(display.task1, 1);
    EXPECT_EQ(display.task2, 0);
    EXPECT_EQ(display.task3, 1);
}

// A play scene's result panel (inactive until the level ends) with two
// next-level buttons, each locked by its "NONNEXT" child.
constexpr const char* kPlayScene = R"({"objects": [
  {"name": "Canvas", "children": [
    {"name": "resultpanel", "active": false, "components": [
       {"type": "UImanager", "next1": "Canvas/resultpanel/next1", "next2": "Canvas/resultpanel/next2"}],
     "children": [
       {"name": "next1", "components": [{"type": "Image"}, {"type": "Button", "enabled": false}],
        "children": [{"name": "NONNEXT", "components": [{"type": "Image"}]}]},
       {"name": "next2", "components": [{"type": "Image"}, {"type": "Button", "enabled": false}],
        "children": [{"name": "NONNEXT", "components": [{"type": "Image"}]}]}]}]}]})";

class NextButtons : public LevelSelect {
protected:
    NextButtons() { scenes.add("level5", kPlayScene); }

    GameObject& panel() { return at("Canvas/resultpanel"); }
    // Both next buttons agree, and their locked look matches.
    bool nextUnlocked() {
        bool open[2];
        for (int i = 0; i < 2; ++i) {
            GameObject& b = at("Canvas/resultpanel/next" + std::to_string(i + 1));
            open[i] = b.getComponent<Button>()->enabled();
            EXPECT_EQ(b.findChild("NONNEXT")->getComponent<Image>()->enabled(), !open[i]);
        }
        EXPECT_EQ(open[0], open[1]);
        return open[0];
    }
    void showPanel() {
        panel().setActive(false);
        panel().setActive(true);
    }
};

TEST_F(NextButtons, StayLockedUntilTheLevelsFirstCompletionThenOpenEveryTime) {
    open("level5");
    showPanel();
    EXPECT_FALSE(nextUnlocked()) << "never completed";
    EXPECT_EQ(panel().getComponent<progress::UImanager>()->lockstatus, 0);

    store.setInt("level4task1", 1);  // another level's task changes nothing
    showPanel();
    EXPECT_FALSE(nextUnlocked());

    store.setInt("level5task1", 1);  // the first completion
    showPanel();
    EXPECT_TRUE(nextUnlocked());
    EXPECT_EQ(panel().getComponent<progress::UImanager>()->lockstatus, 1);

    // A later, failed attempt: the scene reloads with its locked look and the
    // flag still earned opens the buttons again when the panel shows.
    open("level5");
    EXPECT_FALSE(nextUnlocked());
    showPanel();
    EXPECT_TRUE(nextUnlocked());
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

}  // namespace
}  // namespace enginetest
