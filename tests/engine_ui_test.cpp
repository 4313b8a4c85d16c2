// Taps, buttons and calls by name.
#include "support/engine_fixture.h"

#include <optional>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// The screen is 540 x 960 with its centre at (270, 480). The button's rect is
// 25 right of and 100 below the panel's centre; the panel sits 50 right of the
// screen's centre and is scaled by 2, so the button covers x 270..470,
// y 600..760, and its label (which catches the pointer itself) y 640..720.
constexpr const char* kMenu = R"({"objects": [
  {"name": "receiver", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "width": 540, "height": 960}],
   "children": [
     {"name": "panel", "scale": [2, 2, 1],
      "components": [{"type": "RectTransform", "x": 50, "y": 0, "width": 200, "height": 200}],
      "children": [
        {"name": "play",
         "components": [
           {"type": "RectTransform", "x": 25, "y": 100, "width": 100, "height": 80},
           {"type": "Image"},
           {"type": "Button", "onClick": [
              {"target": "receiver", "method": "say", "argument": "hello"},
              {"target": "receiver", "method": "ping"}]}],
         "children": [{"name": "label", "components": [
           {"type": "RectTransform", "width": 100, "height": 40},
           {"type": "Text", "text": "Play", "raycastTarget": true}]}]}]},
     {"name": "backdrop", "components": [
       {"type": "RectTransform", "x": 0, "y": -300, "width": 540, "height": 100},
       {"type": "Image", "raycastTarget": false}]},
     {"name": "caption", "components": [
       {"type": "RectTransform", "x": 0, "y": -400, "width": 540, "height": 100},
       {"type": "Text", "text": "Velnor", "raycastTarget": true}]}]}]})";

class Ui : public EngineFixture {
protected:
    // One frame runs after loading and the trace is cleared, so the tests do not find the
    // callbacks of loading and of the first frame among their own.
    void SetUp() override {
        scenes.add("menu", kMenu);
        ASSERT_TRUE(engine().loadSceneNow("menu"));
        frames(1);
        trace().clear();
    }
    // The event needs a key code to be complete; for pointer events Escape is just a filler.
    void pointer(InputEvent::Kind kind, float x, float y) { engine().input().queue({kind, x, y, KeyCode::Escape}); }
    void tap(float x, float y) { tap(x, y, x, y); }
    // Press and release fall into separate frames, so when this returns the last frame run is the
    // one with the release.
    void tap(float downX, float downY, float upX, float upY) {
        pointer(InputEvent::Kind::PointerDown, downX, downY);
        frames(1);
        pointer(InputEvent::Kind::PointerUp, upX, upY);
        frames(1);
    }
    Button& play() { return *world().find("play")->getComponent<Button>(); }
    // Keeps the two methods bound to the button and drops the receiver's ordinary callbacks such
    // as update, leaving the order of the calls intact.
    Strings clicks() const {
        Strings out;
        for (const auto& e : traceOf("receiver"))
            if (e == "ping" || e.starts_with("say")) out.push_back(e);
        return out;
    }
};

// The panel's centre is at (320, 480). Its scale doubles the button's offset of (25, 100) to (50,
// 200) and its size to 200 by 160, so the button's centre is (370, 680) and its top left corner
// (270, 600).
TEST_F(Ui, RectsFollowTheirParentsOffsetAndScale) {
    const ScreenRect r = world().find("play")->getComponent<RectTransform>()->screenRect();
    EXPECT_FLOAT_EQ(r.x, 270);
    EXPECT_FLOAT_EQ(r.y, 600);
    EXPECT_FLOAT_EQ(r.w, 200);
    EXPECT_FLOAT_EQ(r.h, 160);
}

struct TapCase {
    const char* name;
    float downX, downY, upX, upY;
    bool clicks;
};

class Tap : public Ui, public ::testing::WithParamInterface<TapCase> {};

TEST_P(Tap, ClicksOnlyWhenPressedAndReleasedOverTheButton) {
    const TapCase& c = GetParam();
    tap(c.downX, c.downY, c.upX, c.upY);
    // A click runs both bindings in the order the scene lists them, the one with an argument
    // first.
    EXPECT_EQ(clicks(), c.clicks ? (Strings{"say hello", "ping"}) : Strings{});
}

// The centre and the label case both hit the label, whose text catches the pointer, and the click
// must still reach the button above it in the hierarchy. The corner case, at y 600.5, lies above
// the label and hits the button's own image. The two last cases have one end of the tap off the
// button.
INSTANTIATE_TEST_SUITE_P(Cases, Tap,
                         ::testing::Values(TapCase{"Centre", 370, 680, 370, 680, true},
                                           TapCase{"OnTheChildLabel", 300, 680, 300, 680, true},
                                           TapCase{"NearTopLeftCorner", 270.5f, 600.5f, 271, 601, true},
                                           TapCase{"JustLeft", 269, 680, 269, 680, false},
                                           TapCase{"JustBelow", 370, 760.5f, 370, 760.5f, false},
                                           TapCase{"DownInsideUpOutside", 370, 680, 100, 100, false},
                                           TapCase{"DownOutsideUpInside", 100, 100, 370, 680, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The click's calls stand directly before update in the release frame, so an update can already
// rely on what a click has changed.
TEST_F(Ui, ClickHappensAtTheInputStepBeforeUpdate) {
    tap(370, 680);
    const Strings t = traceOf("receiver");
    // Frame of the release: the click, then the receiver's own update.
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(Strings(t.end() - 5, t.end()), (Strings{"say hello", "ping", "update", "lateUpdate", "onGUI"}));
}

// Both events are taken from the queue in one frame, so the release must find the press that came
// before it in the same step.
TEST_F(Ui, PressAndReleaseInOneFrameIsATap) {
    pointer(InputEvent::Kind::PointerDown, 370, 680);
    pointer(InputEvent::Kind::PointerUp, 370, 680);
    frames(1);
    EXPECT_EQ(clicks(), (Strings{"say hello", "ping"}));
}

struct OverCase {
    const char* name;
    float x, y;
    bool over;
};

class PointerOver : public Ui, public ::testing::WithParamInterface<OverCase> {};

// The question is asked from inside update, in the frame of the press, as a game script would ask
// it.
TEST_P(PointerOver, IsTrueOnlyOverElementsThatCatchThePointer) {
    // Left empty if the hook never sees the press, so a missed event fails the assertion instead
    // of passing for false.
    std::optional<bool> seen;
    world().find("receiver")->getComponent<Recorder>()->hook = [&](Recorder& self, std::string_view cb) {
        if (cb == "update" && self.engine().input().getMouseButtonDown(0))
            seen = self.engine().input().isPointerOverUI();
    };
    pointer(InputEvent::Kind::PointerDown, GetParam().x, GetParam().y);
    frames(1);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, GetParam().over);
}

// The caption's centre is at y 480 - 400 = 80 and the backdrop's at 180; they differ in whether
// they are raycast targets. The last two points lie inside the Canvas rect, which covers the whole
// screen, so a RectTransform alone must not count as catching the pointer.
INSTANTIATE_TEST_SUITE_P(Cases, PointerOver,
                         ::testing::Values(OverCase{"ButtonImage", 370, 680, true},
                                           OverCase{"RaycastText", 270, 80, true},
                                           OverCase{"ImageThatIgnoresThePointer", 270, 180, false},
                                           OverCase{"BareRectTransform", 270, 400, false},
                                           OverCase{"Nothing", 5, 955, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Ui, PointerOverUiGoesFalseWhenTheImageIsHidden) {
    world().find("play")->getComponent<Image>()->setEnabled(false);
    std::optional<bool> seen;
    world().find("receiver")->getComponent<Recorder>()->hook = [&](Recorder& self, std::string_view cb) {
        if (cb == "update" && self.engine().input().getMouseButtonDown(0))
            seen = self.engine().input().isPointerOverUI();
    };
    // At y 610 the point is above the label, which begins at 640, so the hidden image was the one
    // element there that could catch the pointer. The button itself is still enabled and must not
    // catch it in the image's place.
    tap(370, 610);  // on the button, off its label
    ASSERT_TRUE(seen.has_value());
    EXPECT_FALSE(*seen);
    EXPECT_TRUE(clicks().empty()) << "nothing catches the pointer, so nothing is clicked";
}

enum class Off { Disabled, NotInteractable, Inactive };
// Looked up by the enum's value when the cases are named, so keep it in the same order.
constexpr const char* kOffNames[] = {"Disabled", "NotInteractable", "Inactive"};

class OffButton : public Ui, public ::testing::WithParamInterface<Off> {};

// The direct call and the tap take different routes to the button, and both have to respect its
// state. An ignored click is normal behaviour, so nothing is logged.
TEST_P(OffButton, IgnoresClicksAndTaps) {
    Button& b = play();
    switch (GetParam()) {
        case Off::Disabled: b.setEnabled(false); break;
        case Off::NotInteractable: b.interactable = false; break;
        case Off::Inactive: b.gameObject().setActive(false); break;
    }
    EXPECT_FALSE(b.click());
    tap(370, 680);
    EXPECT_TRUE(clicks().empty());
    EXPECT_TRUE(errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, OffButton, ::testing::Values(Off::Disabled, Off::NotInteractable, Off::Inactive),
                         [](const auto& p) { return std::string(kOffNames[static_cast<int>(p.param)]); });

TEST_F(Ui, BindingToADestroyedTargetIsLoggedAndTheOthersStillRun) {
    Button& b = play();
    spawn("second");
    // The doomed binding goes to the front of the list: if its failure stopped the loop, the two
    // valid ones behind it would not run.
    b.onClick.insert(b.onClick.begin(), EventBinding{ObjectRef(world().find("second").get()), "ping", "", false});
    world().destroy(*world().find("second"));
    // The click counts as carried out although one binding failed; the error names the button's
    // path and the method, which is enough to find the binding in the scene.
    EXPECT_TRUE(b.click());
    EXPECT_EQ(clicks(), (Strings{"say hello", "ping"}));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("Canvas/panel/play"), std::string::npos) << errors()[0];
    EXPECT_NE(errors()[0].find("ping"), std::string::npos);
}

// --- calls by name ----------------------------------------------------------------------

struct CallCase {
    // The text and hasText are separate so that an empty argument can be told from none at all.
    const char* name;
    const char* method;
    const char* text;
    bool hasText;
    const char* heard;   // what the receiver noted, or nothing
    const char* logged;  // part of the error line, or nothing
};

class CallByName : public EngineFixture, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CallByName, ConvertsTheTextArgumentOrLogsWhyNot) {
    const CallCase& c = GetParam();
    Recorder& r = spawn("receiver");
    // Spawning has already left callbacks in the trace; they would spoil the exact comparison
    // below.
    trace().clear();
    const bool called = engine().callMethod(r.gameObject(), c.method, MethodArgs{c.text, c.hasText, nullptr});
    EXPECT_EQ(trace(), c.heard ? Strings{std::string("receiver:") + c.heard} : Strings{});
    if (c.logged) {
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find(c.logged), std::string::npos) << errors()[0];
    } else {
        EXPECT_TRUE(errors().empty());
    }
    // The result says whether the method was found, not whether its argument could be converted:
    // add with "12abc" logs an error, is not carried out and still returns true.
    EXPECT_EQ(called, std::string_view(c.method) != "missing");
}

// A number must use up the whole text, so "12abc" is refused rather than read as 12. The text case
// goes beyond ASCII and must arrive unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, CallByName,
                         ::testing::Values(CallCase{"NoArgument", "ping", "", false, "ping", nullptr},
                                           CallCase{"TextArgument", "say", "你好", true, "say 你好", nullptr},
                                           CallCase{"Number", "add", "-12", true, "add -12", nullptr},
                                           CallCase{"NumberWithJunk", "add", "12abc", true, nullptr, "12abc"},
                                           CallCase{"NumberMissing", "add", "", false, nullptr, "number"},
                                           CallCase{"UnknownMethod", "missing", "", false, nullptr, "missing"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

class Devices : public EngineFixture {
protected:
    void key(InputEvent::Kind kind) { engine().input().queue({kind, 0, 0, KeyCode::Escape}); }
};

// The frames go through press, hold, release and rest. A key and the pointer take the same path
// side by side, so a state shared between them by mistake would show.
TEST_F(Devices, DownAndUpLastOneFrameAndHeldLastsUntilReleased) {
    Input& in = engine().input();
    // Groups the three answers for one moment, so a single comparison also catches a flag that
    // should be off.
    struct State {
        bool down, held, up;
        bool operator==(const State&) const = default;
    };
    auto keyState = [&] {
        return State{in.getKeyDown(KeyCode::Escape), in.getKey(KeyCode::Escape), in.getKeyUp(KeyCode::Escape)};
    };
    auto pointerState = [&] { return State{in.getMouseButtonDown(0), in.getMouseButton(0), in.getMouseButtonUp(0)}; };
    key(InputEvent::Kind::KeyDown);
    engine().input().queue({InputEvent::Kind::PointerDown, 10, 20, KeyCode::Escape});
    frames(1);
    EXPECT_EQ(keyState(), (State{true, true, false}));
    EXPECT_EQ(pointerState(), (State{true, true, false}));
    EXPECT_FALSE(in.getKey(KeyCode::LeftShift)) << "keys are apart";
    EXPECT_FALSE(in.getMouseButton(1)) << "only the primary pointer";
    frames(1);
    EXPECT_EQ(keyState(), (State{false, true, false}));
    EXPECT_EQ(pointerState(), (State{false, true, false}));
    key(InputEvent::Kind::KeyUp);
    // The move and the release carry different positions. The pointer must end at (50, 60), which
    // shows that a release also updates the position and that the later event wins.
    engine().input().queue({InputEvent::Kind::PointerMove, 30, 40, KeyCode::Escape});
    engine().input().queue({InputEvent::Kind::PointerUp, 50, 60, KeyCode::Escape});
    frames(1);
    // In the frame of the release the key no longer counts as held; up and held are not true
    // together.
    EXPECT_EQ(keyState(), (State{false, false, true}));
    EXPECT_EQ(pointerState(), (State{false, false, true}));
    EXPECT_EQ(in.pointerX(), 50.f);
    EXPECT_EQ(in.pointerY(), 60.f);
    frames(1);
    EXPECT_EQ(keyState(), (State{false, false, false}));
    EXPECT_EQ(pointerState(), (State{false, false, false}));
}

// The press is queued in the lateUpdate of frame 1, after that frame's input step. It shows as
// down in frame 2 and is over in frame 3, so an event queued late is neither lost nor seen twice.
TEST_F(Devices, EventsQueuedDuringAFrameCountFromTheNextOne) {
    std::vector<bool> downInUpdate;
    spawn("r", [&](Recorder& self, std::string_view cb) {
        if (cb == "update") downInUpdate.push_back(self.engine().input().getMouseButtonDown(0));
        if (cb == "lateUpdate" && self.engine().time().frameCount == 1)
            self.engine().input().queue({InputEvent::Kind::PointerDown, 0, 0, KeyCode::Escape});
    });
    frames(3);
    EXPECT_EQ(downInUpdate, (std::vector<bool>{false, true, false}));
}

class Media : public EngineFixture {};

TEST_F(Media, SliderClampsAndTellsItsBindingsOnlyOfChanges) {
    Recorder& listener = spawn("listener");
    GameObject& o = world().createObject("volume", nullptr, true);
    auto& slider = world().addComponent<Slider>(o);
    // Written straight to the field before the object is activated, so this is the starting value
    // and not a change to report.
    slider.value = 0.5f;
    slider.onValueChanged.push_back({ObjectRef(&listener.gameObject()), "slid", "", false});
    world().activate(o);
    trace().clear();
    // The repeated 0.25 is silent because nothing changes. 7 is clamped to 1 and -1 to 0 before
    // the bindings are told, so the listener hears 100% and 0%.
    slider.setValue(0.25f);
    slider.setValue(0.25f);
    slider.setValue(7);
    slider.setValue(-1);
    EXPECT_EQ(slider.value, 0.f);
    EXPECT_EQ(traceOf("listener"), (Strings{"slid 25%", "slid 100%", "slid 0%"}));
}

// Five frames are 0.083 s, short of the 0.1 s duration. The 30 paused frames add nothing, and one
// more running frame completes the time.
TEST_F(Media, ParticlesPlayOnEnableAndStopAfterTheirDurationOfScaledTime) {
    GameObject& o = world().createObject("sparks", nullptr, true);
    auto& p = world().addComponent<ParticleSystem>(o);
    p.duration = 0.1f;
    world().activate(o);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.plays(), 1);
    frames(5);
    EXPECT_TRUE(p.isPlaying());
    engine().time().timeScale = 0;
    frames(30);
    EXPECT_TRUE(p.isPlaying()) << "a paused game pauses its effects";
    engine().time().timeScale = 1;
    frames(1);
    EXPECT_FALSE(p.isPlaying());
    // plays() counts starts: one from enabling, one from this call, and one from switching the
    // object off and on.
    p.play();
    EXPECT_EQ(p.plays(), 2);
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(p.plays(), 3) << "enabled again, played again";
}

// Two sources on one object differ in playOnAwake, so activation must start one and leave the
// other silent. Calling play twice counts as two starts.
TEST_F(Media, AudioPlaysOnEnableOnlyWhenAskedAndCountsRestarts) {
    GameObject& o = world().createObject("music", nullptr, true);
    auto& loop = world().addComponent<AudioSource>(o);
    loop.playOnAwake = true;
    auto& click = world().addComponent<AudioSource>(o);
    world().activate(o);
    EXPECT_TRUE(loop.isPlaying());
    EXPECT_FALSE(click.isPlaying());
    click.play();
    click.play();
    EXPECT_EQ(click.plays(), 2);
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(loop.plays(), 1) << "still playing: not restarted";
    // Unlike particles, a source that is still playing is left alone when its object is enabled
    // again. After a stop, the same switch does start it, which makes the second play.
    loop.stop();
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(loop.plays(), 2);
}

class Shutdown : public EngineFixture {};

TEST_F(Shutdown, TearsDownEveryObjectOnceDisableBeforeDestroy) {
    Recorder& parent = spawn("parent");
    spawn("child", {}, &parent.gameObject());
    // Switched off before anything is spawned under it, so the recorder below never wakes.
    GameObject& hidden = world().createObject("hidden");
    hidden.setActive(false);
    spawn("asleep", {}, &hidden);
    GameObject& body = world().createObject("body", nullptr, true);
    world().addComponent<BoxCollider>(body);
    world().activate(body);
    frames(1);
    // Clears the callbacks of setup and of the first frame, so the comparisons below see the
    // teardown alone.
    trace().clear();
    shutdown();
    // The exact lists also prove that the child is torn down once, not a second time as part of
    // its parent.
    EXPECT_EQ(traceOf("parent"), (Strings{"onDisable", "onDestroy"}));
    EXPECT_EQ(traceOf("child"), (Strings{"onDisable", "onDestroy"}));
    EXPECT_EQ(traceOf("asleep"), (Strings{})) << "never woke, so no teardown callbacks";
    EXPECT_EQ(physics.count(PhysicsCall::Op::Remove), 1) << "the collider leaves the physics world first";
}

}  // namespace
}  // namespace enginetest
