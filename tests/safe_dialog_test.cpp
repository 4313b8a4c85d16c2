// Dialogs that open while the player is tapping: their buttons take no press
// while they pop in, and a dialog that keeps clear of the pointer opens with
// no button under it.
#include "platform/core/tween.h"
#include "support/engine_fixture.h"

#include <ostream>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// The panel's centre is the screen's (270, 480); its button is 200 x 80 at
// its centre, so at any scale near 1 the point (270, 480) is on the button.
constexpr const char* kDialog = R"({"objects": [
  {"name": "receiver", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "width": 540, "height": 960}],
   "children": [
     {"name": "panel",
      "components": [{"type": "RectTransform", "width": 400, "height": 300}, {"type": "Image"},
                     {"type": "ClearOfPointer", "places": [[0, 0, 0], [0, -230, 0], [0, 230, 0]], "clearance": 100}],
      "children": [
        {"name": "ok", "components": [
           {"type": "RectTransform", "width": 200, "height": 80},
           {"type": "Image"},
           {"type": "Button", "onClick": [{"target": "receiver", "method": "ping"}]}]}]}]}]})";

class Dialog : public EngineFixture {
protected:
    void SetUp() override {
        scenes.add("dialog", kDialog);
        ASSERT_TRUE(engine().loadSceneNow("dialog"));
        frames(1);
        trace().clear();
    }
    GameObject& panel() { return *world().find("panel"); }
    void tapCentre() {
        engine().input().queue({InputEvent::Kind::PointerDown, 270, 480, KeyCode::Escape});
        frames(1);
        engine().input().queue({InputEvent::Kind::PointerUp, 270, 480, KeyCode::Escape});
        frames(1);
    }
    int pings() const {
        int n = 0;
        for (const auto& e : traceOf("receiver")) n += e == "ping";
        return n;
    }
};

struct OpeningCase {
    const char* name;
    float fromScale, toScale;
    bool paused;     // the game's time scale is 0, as under the revive dialog
    int waitFrames;  // frames of 1/60 s between the tween's start and the press
    bool clicks;
};

void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }

class Opening : public Dialog, public ::testing::WithParamInterface<OpeningCase> {};

// The tween starts close to full size, so the button is under the pointer
// from the first frame: only the guard can keep the press out.
TEST_P(Opening, AButtonTakesNoPressUntilItsPanelHasPoppedIn) {
    const OpeningCase& c = GetParam();
    if (c.paused) engine().time().timeScale = 0;
    panel().transform().localScale = {c.fromScale, c.fromScale, 1};
    engine().tweens().scaleTo(world(), panel().id(), {c.toScale, c.toScale, 1}, 0.5f, Ease::Linear, true);
    frames(c.waitFrames);
    tapCentre();
    EXPECT_EQ(pings(), c.clicks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Opening,
                         ::testing::Values(OpeningCase{"AtOnce", 0.95f, 1, false, 0, false},
                                           OpeningCase{"After0_2s", 0.95f, 1, false, 12, false},
                                           OpeningCase{"After0_28s", 0.95f, 1, false, 17, false},
                                           OpeningCase{"After0_32sOnRealTimeWhilePaused", 0.95f, 1, true, 19, true},
                                           OpeningCase{"After0_32s", 0.95f, 1, false, 19, true},
                                           OpeningCase{"ShrinkingIsNotOpening", 1.05f, 1, false, 0, true},
                                           OpeningCase{"NoTween", 1, 1, false, 0, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Dialog, APressThatBeganWhileOpeningDoesNotClickOnRelease) {
    panel().transform().localScale = {0.95f, 0.95f, 1};
    engine().tweens().scaleTo(world(), panel().id(), {1, 1, 1}, 0.5f, Ease::Linear, true);
    frames(10);
    engine().input().queue({InputEvent::Kind::PointerDown, 270, 480, KeyCode::Escape});
    frames(30);  // held past the opening
    engine().input().queue({InputEvent::Kind::PointerUp, 270, 480, KeyCode::Escape});
    frames(1);
    EXPECT_EQ(pings(), 0);
    tapCentre();
    EXPECT_EQ(pings(), 1) << "a fresh tap once it is open clicks";
}

// The panel's three places: at the centre (button y 440..520), 230 up
// (210..290) and 230 down (670..750), with 100 clearance around the button.
class KeepsClear : public Dialog, public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(KeepsClear, TheFirstPlaceWhoseButtonsAreClearOfTheLastPressIsTaken) {
    const auto [pointerY, expectedY] = GetParam();
    GameObject& p = panel();
    p.setActive(false);
    engine().input().queue({InputEvent::Kind::PointerDown, 270, pointerY, KeyCode::Escape});
    frames(1);
    p.transform().localScale = {0.01f, 0.01f, 1};  // popping in from a speck: judged at full size all the same
    p.setActive(true);
    EXPECT_FLOAT_EQ(p.getComponent<RectTransform>()->y, expectedY);
    EXPECT_FLOAT_EQ(p.transform().localScale.x, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepsClear,
                         ::testing::Values(std::pair{100.f, 0.f}, std::pair{339.f, 0.f}, std::pair{341.f, 230.f},
                                           std::pair{360.f, 230.f}, std::pair{480.f, -230.f}, std::pair{630.f, 0.f}));

}  // namespace
}  // namespace enginetest
