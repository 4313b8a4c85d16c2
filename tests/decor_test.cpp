// The debug time scale with its screenshots, and the decorations: bobbing,
// timed removal, the bouncing pop-up, the underline and the fading overlay.
#include "gameplay/time_scale.h"
#include "level_objects/decorations.h"
#include "level_objects/fading.h"
#include "level_objects/underline.h"
#include "platform/core/object_pool.h"

#include "support/play_fixture.h"

#include <cmath>
#include <functional>
#include <regex>

namespace enginetest {
namespace {

using gameplay::TimeScale;
using level_objects::fading;
using level_objects::Float;
using level_objects::Number;
using level_objects::RemoveAfter;
using level_objects::ShipWoogle;
using level_objects::Underline;

class Decor : public EngineFixture {
protected:
    Decor() {
        gameplay::registerComponents(registry);
        level_objects::registerComponents(registry);
    }

    // A live object with component T, set up before its awake().
    template <class T>
    T& make(const std::string& name, Vec3 position = {}, const std::function<void(T&)>& setup = {},
            GameObject* parent = nullptr) {
        // The object starts inactive, which holds awake() back until activate(). The setup in
        // between can therefore set fields that awake() reads, and a component sees them as if
        // they came from a scene.
        GameObject& o = world().createObject(name, parent, true);
        o.transform().localPosition = position;
        T& c = world().addComponent<T>(o);
        if (setup) setup(c);
        world().activate(o);
        return c;
    }
    // Game time as a float, the precision in which the expected wave positions are computed.
    float now() { return static_cast<float>(engine().time().time); }
    // Loads a scene whose pool holds one copy of the template `templ`; the template.
    const GameObject& loadEffectPool(const std::string& name, const json& templ) {
        // The template's name serves twice: as the "template:" reference in the pool's item and as
        // the path for finding the template after the load. The capacity of one lets the tests
        // tell reuse of the copy from creation of another.
        const std::string templName = templ["name"];
        const json item = {{"template", "template:" + templName}, {"capacity", 1}};
        const json scene = {
            {"objects", {{{"name", "pool"}, {"components", {{{"type", "ObjectPool"}, {"items", {item}}}}}}}},
            {"templates", {templ}}};
        scenes.add(name, scene.dump());
        // The function returns a reference, so it cannot use a fatal assertion, which needs a void
        // function; it throws instead.
        if (!engine().loadSceneNow(name)) throw std::runtime_error("the pool scene does not load");
        return *world().findByPath(templName, true);
    }
};

// --- TimeScale ------------------------------------------------------------------

TEST_F(Decor, TimeScaleForcesTheScaleAndThePhysicsStepEveryFrame) {
    // Each pass starts from the scale and step length the previous one left behind, so the values
    // must be set outright and not multiplied onto the old ones.
    for (const float scale : {0.5f, 1.f, 2.f, 0.25f}) {
        SCOPED_TRACE(scale);
        TimeScale& ts = make<TimeScale>("debug", {}, [&](TimeScale& t) { t.timescale = scale; });
        engine().time().timeScale = 3;  // whatever else set it
        frames(1, 0.02);
        EXPECT_EQ(engine().time().timeScale, scale);
        EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime, scale * 0.02f);
        // Once the time left over from before the change is used up, every
        // 0.02 s of real time is one physics step of scale x 0.02 s.
        frames(2, 0.02);
        const std::size_t mark = physics.calls.size();
        // Frame time and step length shrink or grow together. At scale 0.5 a frame of 0.02 s
        // advances the game by 0.01 s and a step is 0.01 s long, so five frames still make five
        // steps.
        frames(5, 0.02);
        int steps = 0;
        for (std::size_t i = mark; i < physics.calls.size(); ++i) {
            if (physics.calls[i].op != PhysicsCall::Op::Step) continue;
            ++steps;
            EXPECT_FLOAT_EQ(physics.calls[i].value.x, scale * 0.02f);
        }
        EXPECT_EQ(steps, 5);
        EXPECT_FLOAT_EQ(engine().time().deltaTime, scale * 0.02f);
        // Removed, with one more frame run, before the next pass adds another TimeScale; two at
        // once would both force their own scale.
        engine().destroy(ts.gameObject());
        frames(1, 0.02);
    }
}

TEST_F(Decor, WithoutTimeScaleNothingForcesTheScale) {
    frames(1);
    // The step length stays at 0.02 although the scale changes: adapting it is TimeScale's work,
    // not the engine's.
    engine().time().timeScale = 0.3f;
    frames(3);
    EXPECT_FLOAT_EQ(engine().time().timeScale, 0.3f);
    EXPECT_FLOAT_EQ(engine().time().fixedDeltaTime, 0.02f);
}

class TimeScaleInPlay : public PlayFixture {};

TEST_F(TimeScaleInPlay, TheRevivePauseLastsAtMostUntilTheNextFrame) {
    json scene = playScene();
    scene["objects"].push_back(node("debug", {{{"type", "TimeScale"}, {"timescale", 0.5}}}));
    load("game", scene);
    ASSERT_FLOAT_EQ(engine().time().timeScale, 0.5f);
    // The method is called by name between two frames, so TimeScale has had no chance to act when
    // the zero is checked.
    ASSERT_TRUE(engine().callMethod(object("LifeManager"), "showcontinusDialog"));
    EXPECT_EQ(engine().time().timeScale, 0);  // the dialog paused play...
    EXPECT_TRUE(visible("Canvas/continuspanel"));
    frames(1, kStep);
    EXPECT_FLOAT_EQ(engine().time().timeScale, 0.5f);  // ...and TimeScale undid it
    // The frame that undid the pause had begun with scale 0. It takes one more frame for the
    // restored scale to show in deltaTime.
    frames(1, kStep);
    EXPECT_FLOAT_EQ(engine().time().deltaTime, float(0.5 * kStep));
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Records the screenshots asked for.
class CapturingApp : public BasicAppServices {
public:
    // The data folder is a fixed made-up path, which the expected file names below are built on.
    // No file is written, because the capture override just records the path.
    CapturingApp() : BasicAppServices("/games/velnor/data") {}
    void openUrl(std::string_view) override {}
    bool captureScreenshot(const std::string& path) override {
        shots.push_back(path);
        return true;
    }
    std::vector<std::string> shots;
};

TEST(TimeScaleCapture, ShiftHeldSavesOneNumberedScreenshotPerFrameAboveTheDataFolder) {
    // A fixed seed makes the random file name suffixes repeatable, so the test can compute them
    // itself.
    constexpr std::uint64_t kSeed = 42;
    MemoryLog log;
    SettingsStore store;
    ManualWallClock clock(LocalSeconds{});
    CapturingApp app;
    ComponentRegistry registry;
    registerCoreComponents(registry);
    gameplay::registerComponents(registry);
    MemorySceneSource scenes;
    PhysicsRecord physics;
    Engine engine(
        {log, store, clock, app, registry, scenes, [&] { return std::make_unique<FakePhysicsWorld>(physics); }, kSeed});
    GameObject& o = engine.world().createObject("debug");
    TimeScale& ts = engine.world().addComponent<TimeScale>(o);

    auto key = [&](InputEvent::Kind kind) { engine.input().queue({kind, 0, 0, KeyCode::LeftShift}); };
    engine.frame(kFrame60);
    EXPECT_TRUE(app.shots.empty());
    key(InputEvent::Kind::KeyDown);
    // A held key counts anew on each frame: one key-down event and three frames give three
    // screenshots. The key-up is handled in the frame after it is queued, and that frame takes
    // none.
    for (int i = 0; i < 3; ++i) engine.frame(kFrame60);
    key(InputEvent::Kind::KeyUp);
    for (int i = 0; i < 3; ++i) engine.frame(kFrame60);
    ASSERT_EQ(app.shots.size(), 3u);

    // The suffixes are the engine's random numbers, drawn one per screenshot.
    Random expected(kSeed);
    // The ".." after the data folder is part of the path handed over, so the files land one level
    // above it. The groups catch the running number and the random suffix.
    const std::regex name(R"(/games/velnor/data/\.\./screenshot_(\d+)_(\d+)\.png)");
    for (int i = 0; i < 3; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(app.shots[std::size_t(i)], m, name)) << app.shots[std::size_t(i)];
        EXPECT_EQ(std::stoi(m[1]), i);
        const int suffix = std::stoi(m[2]);
        EXPECT_GE(suffix, 0);
        EXPECT_LE(suffix, 1023);
        // The upper end of range() is exclusive, which agrees with the limit of 1023 checked
        // above.
        EXPECT_EQ(suffix, expected.range(0, 1024));
    }
    EXPECT_EQ(ts.sshotnum, 3);

    // The next press goes on counting; a screenshot set due by hand is taken once.
    key(InputEvent::Kind::KeyDown);
    // One frame with the key down gives number 3. After the release, the flag set by hand gives
    // number 4 and is cleared in that frame, so the last frame adds nothing: five in all.
    engine.frame(kFrame60);
    key(InputEvent::Kind::KeyUp);
    engine.frame(kFrame60);
    ts.screenshot = true;
    engine.frame(kFrame60);
    engine.frame(kFrame60);
    ASSERT_EQ(app.shots.size(), 5u);
    EXPECT_TRUE(app.shots[3].find("/screenshot_3_") != std::string::npos) << app.shots[3];
    EXPECT_TRUE(app.shots[4].find("/screenshot_4_") != std::string::npos) << app.shots[4];
    EXPECT_FALSE(ts.screenshot);
}

TEST(TimeScaleCapture, ARunThatCannotCaptureSaysSoOnce) {
    // Leaves captureScreenshot() as the base class has it, which is what this test is about. Two
    // refused calls must give one log entry, or a held key would fill the log with one error per
    // frame.
    struct Plain : BasicAppServices {
        using BasicAppServices::BasicAppServices;
        void openUrl(std::string_view) override {}
    };
    MemoryLog log;
    Plain app("/data", &log);
    EXPECT_FALSE(app.captureScreenshot("/data/../screenshot_0_1.png"));
    EXPECT_FALSE(app.captureScreenshot("/data/../screenshot_1_2.png"));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(log.entries[0].isError);
    EXPECT_NE(log.entries[0].text.find("screen capture is not available"), std::string::npos);
}

// --- bobbing ------------------------------------------------------------------------

TEST_F(Decor, ShipWoogleBobsAboutItsStartAndOverwritesOtherMotion) {
    struct Case {
        float frequency, amplitude;
    };
    // The third case has amplitude 0: the object must still be held at its start against the other
    // motion, not left alone.
    const Case cases[] = {{1.3f, 0.3f}, {2.f, 1.f}, {5.f, 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frequency " << c.frequency << " amplitude " << c.amplitude);
        const Vec3 start{1, 2, 3};
        ShipWoogle& w = make<ShipWoogle>("ship", start, [&](ShipWoogle& s) {
            s.frequency = c.frequency;
            s.amplitude = c.amplitude;
        });
        EXPECT_TRUE(near(w.initialPos, start));
        float lowest = 1e9f, highest = -1e9f;
        // At frequency 1.3 a period lasts 2π / 1.3, about 4.83 s, so 300 frames at 60 per second
        // cover it.
        for (int i = 0; i < 300; ++i) {  // 5 s: a whole period of the slowest
            Vec3& p = w.transform().localPosition;
            p.x += 0.5f;  // something else moves it: the bob wins
            p.z -= 0.25f;
            frames(1);
            // The wave follows the game clock, not the object's age, so later cases start
            // somewhere in mid-wave. With amplitude 0.3 the height runs from 1.7 to 2.3. The
            // pushes on x and z, which would add up over the frames, must leave no trace.
            const Vec3 expected{1, 2 + std::sin(now() * c.frequency) * c.amplitude, 3};
            ASSERT_TRUE(near(w.transform().position(), expected)) << "at " << now();
            lowest = std::min(lowest, w.transform().position().y);
            highest = std::max(highest, w.transform().position().y);
        }
        if (c.amplitude == 0) EXPECT_EQ(lowest, highest);  // pinned
        else EXPECT_GT(highest - lowest, c.amplitude);     // it really moves
        engine().destroy(w.gameObject());
    }
}

TEST_F(Decor, FloatBobsLocalYWithARandomPhaseAndKeepsXAndZ) {
    struct Case {
        float height;
        int speed;
        bool defaults;
    };
    // The first case sets nothing on the component, so its numbers 0.2 and 5 are a check of the
    // defaults. The other two are written to the component before it wakes.
    const Case cases[] = {{0.2f, 5, true}, {16.f, 2, false}, {1.f, 9, false}};
    GameObject& parent = world().createObject("parent");
    // The parent is moved so that local and world positions differ. The remembered height must be
    // the local 2, not the world 22.
    parent.transform().localPosition = {10, 20, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "height " << c.height << " speed " << c.speed);
        Float& f = make<Float>(
            "float", {1, 2, 3},
            [&](Float& x) {
                if (c.defaults) return;
                x.Height = c.height;
                x.Speed = c.speed;
            },
            &parent);
        EXPECT_EQ(f.Height, c.height);
        EXPECT_EQ(f.Speed, c.speed);
        EXPECT_EQ(f.OriginalPosition, 2);
        EXPECT_GE(f.Phase, 0);
        EXPECT_LE(f.Phase, 1);
        float highest = -1e9f;
        for (int i = 0; i < 240; ++i) {  // 4 s: a whole period of the slowest
            Vec3& p = f.transform().localPosition;
            p.x += 0.1f;  // other motion of x and z stays
            p.z += 0.2f;
            const float x = p.x, z = p.z;
            frames(1);
            // Height is the whole distance from lowest to highest point, so half of it goes each
            // way: a Height of 16 moves the object by 8 up and down. The phase is added to the
            // time before the speed is applied.
            const float y = 2 + std::sin((now() + f.Phase) * float(c.speed)) * c.height * 0.5f;
            ASSERT_TRUE(near(f.transform().localPosition, {x, y, z})) << "at " << now();
            highest = std::max(highest, f.transform().localPosition.y - 2);
        }
        EXPECT_LE(highest, c.height * 0.5f + 1e-5f);
        // Frames sample the wave, so the exact peak may be missed. At speed 9 a frame advances it
        // by 0.15, and a miss of half that still reaches over 99 percent of the peak, above the 98
        // percent asked for here.
        EXPECT_GT(highest, c.height * 0.49f);  // and it reaches it
        engine().destroy(f.gameObject());
    }
}

TEST_F(Decor, FloatGivesEveryObjectItsOwnPhaseAndMovesInterfaceElementsByTheirRect) {
    // The two objects wake at the same time, so different phases are what keeps them from moving
    // in step.
    const float a = make<Float>("a").Phase, b = make<Float>("b").Phase;
    EXPECT_NE(a, b);

    GameObject& title = world().createObject("title", nullptr, true);
    auto& rect = world().addComponent<RectTransform>(title);
    // With a RectTransform present, the start height must come from the rect and not from the
    // transform, which stays at zero throughout. Height 14 gives a swing of 7 to each side of
    // -300.
    rect.y = -300;
    auto& f = world().addComponent<Float>(title);
    f.Height = 14;
    f.Speed = 2;
    world().activate(title);
    EXPECT_EQ(f.OriginalPosition, -300);
    for (int i = 0; i < 30; ++i) {
        frames(1);
        EXPECT_NEAR(rect.y, -300 + std::sin((now() + f.Phase) * 2) * 7, 1e-3);
    }
    EXPECT_TRUE(near(title.transform().localPosition, {0, 0, 0}));
}

// --- timed removal and the pop-up ------------------------------------------------------

TEST_F(Decor, RemoveAfterRemovesItsObjectAfterTheDelay) {
    for (const float delay : {0.5f, 1.f, 2.5f}) {
        SCOPED_TRACE(delay);
        const double created = engine().time().time;
        RemoveAfter& r = make<RemoveAfter>("temp", {}, [&](RemoveAfter& x) { x.timecount = delay; });
        const ObjectId id = r.gameObject().id();
        // Runs frames as long as the next one would end before the deadline; the small margin
        // absorbs rounding in the summed time. For a delay of 0.5 that is 24 frames, up to 0.48 s,
        // and the 25th must remove the object.
        while (engine().time().time + 0.02 < created + delay - 1e-6) {
            frames(1, 0.02);
            ASSERT_NE(world().object(id), nullptr) << "gone early at " << engine().time().time;
        }
        frames(1, 0.02);
        EXPECT_EQ(world().object(id), nullptr) << "still there at " << engine().time().time;
    }
}

TEST_F(Decor, NumberPopsUpWithABounceAndGoesAfterOnePointTwoSeconds) {
    struct Case {
        const char* name;
        bool replaceTween;  // another, longer tween takes over the scale
    };
    for (const Case& c : {Case{"own tween", false}, Case{"tween replaced", true}}) {
        SCOPED_TRACE(c.name);
        GameObject& o = world().createObject("plus one", nullptr, true);
        o.transform().localScale = {0.4f, 0.4f, 0.4f};
        world().addComponent<Number>(o);
        world().activate(o);
        const ObjectId id = o.id();
        // The replacement runs for 5 s, far beyond the removal time. If removal waited for a tween
        // to finish, the object would still be there at 1.2 s.
        if (c.replaceTween) engine().tweens().scaleTo(world(), id, {1, 1, 1}, 5, Ease::Linear, false);
        frames(25, 0.02);  // 0.5 s
        if (!c.replaceTween) {
            // The pop-up takes 1 s from the object's own starting scale to 2.5, so 0.5 s is the
            // middle of the easing curve. Starting at 0.4 and not at 1 shows that the first scale
            // is read from the object.
            const float s = 0.4f + (2.5f - 0.4f) * evaluateEase(Ease::EaseOutBounce, 0.5f);
            EXPECT_TRUE(near(o.transform().localScale, {s, s, s}));
            frames(25, 0.02);  // 1 s: the target exactly
            EXPECT_EQ(o.transform().localScale.x, 2.5f);
            EXPECT_EQ(o.transform().localScale.z, 2.5f);
            frames(9, 0.02);
        } else {
            // Brings this branch to the same point as the other: 25 + 34 frames here, 25 + 25 + 9
            // there, both 59 frames or 1.18 s.
            frames(34, 0.02);
        }
        ASSERT_NE(world().object(id), nullptr) << "gone before 1.2 s";  // 1.18 s
        frames(1, 0.02);                                                // 1.2 s
        EXPECT_EQ(world().object(id), nullptr);
    }
}

TEST_F(Decor, APooledBurstGoesBackToItsPoolAfterItsTimeAndPlaysAfreshAtEveryTake) {
    const GameObject& prefab = loadEffectPool(
        "bursts", {{"name", "burst"},
                   {"components",
                    {{{"type", "ParticleSystem"}, {"duration", 0.3}}, {{"type", "RemoveAfter"}, {"timecount", 0.5}}}}});
    auto* pool = ObjectPool::in(world());
    ASSERT_NE(pool, nullptr);
    GameObject* first = nullptr;
    // The first take could pass with state left from the load; the second and third show that
    // position, burst and removal timer start over when a used copy comes back.
    for (int take = 1; take <= 3; ++take) {
        SCOPED_TRACE(take);
        const Vec3 at{static_cast<float>(take), 2, 0};
        GameObject& copy = spawnCopy(world(), prefab, at, {});
        if (!first) first = &copy;
        EXPECT_EQ(&copy, first) << "the same copy comes back";
        EXPECT_EQ(copy.transform().position(), at);
        const auto* burst = copy.getComponent<ParticleSystem>();
        EXPECT_EQ(burst->plays(), take) << "every take starts a new burst";
        frames(14, 0.02);  // 0.28 s: the burst's own clock restarted at the take
        EXPECT_TRUE(burst->isPlaying());
        // Checks sit on both sides of each deadline and not on it: the burst of 0.3 s is looked at
        // after 0.28 and 0.32 s, the removal at 0.5 s after 0.48 and 0.52 s. Rounding in the
        // summed time cannot tip them.
        frames(2, 0.02);
        EXPECT_FALSE(burst->isPlaying());
        frames(8, 0.02);  // 0.48 s
        EXPECT_TRUE(copy.activeSelf()) << "released early";
        frames(2, 0.02);
        EXPECT_FALSE(copy.activeSelf()) << "not released after its time";
        // Inactive but still known by its ID means the copy went back to the pool. The count of
        // one shows that no spare was made to replace it.
        EXPECT_NE(world().object(copy.id()), nullptr) << "destroyed instead of released";
        EXPECT_EQ(pool->copies("burst"), 1u);
    }
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(Decor, APooledNumberPopsUpFromItsFirstScaleAtEveryTakeAndGoesBackAfterOnePointTwoSeconds) {
    const GameObject& prefab = loadEffectPool(
        "numbers", {{"name", "plus"}, {"scale", {0.4, 0.4, 0.4}}, {"components", {{{"type", "Number"}}}}});
    const float halfway = 0.4f + (2.5f - 0.4f) * evaluateEase(Ease::EaseOutBounce, 0.5f);
    for (int take = 1; take <= 2; ++take) {
        SCOPED_TRACE(take);
        GameObject& copy = spawnCopy(world(), prefab, {0, 1, 0}, {});
        // The last take ended at scale 2.5. Without going back to 0.4 at the take, the second
        // pop-up would start at its final size and show no growth.
        EXPECT_TRUE(near(copy.transform().localScale, {0.4f, 0.4f, 0.4f})) << "left at the last take's scale";
        frames(25, 0.02);
        EXPECT_TRUE(near(copy.transform().localScale, {halfway, halfway, halfway}));
        frames(25, 0.02);
        EXPECT_EQ(copy.transform().localScale.x, 2.5f);
        frames(9, 0.02);  // 1.18 s
        EXPECT_TRUE(copy.activeSelf());
        // Two frames lead from 1.18 to 1.22 s, past the 1.2 s limit and clear of rounding at the
        // limit itself.
        frames(2, 0.02);
        EXPECT_FALSE(copy.activeSelf());
        EXPECT_NE(world().object(copy.id()), nullptr);
    }
}

// --- the underline ----------------------------------------------------------------

TEST(UnderlineText, TwoUnderscoresPerCharacterAndLineFeedsKept) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The two Chinese characters take six bytes in UTF-8 but give four underscores, not twelve.
    // Line feeds are copied so that each underlined line stays under its own text, and a space
    // counts like any other character.
    const Case cases[] = {
        {"ab", "____"},     {"a\nb", "__\n__"},         {"", ""},         {"x", "__"},
        {"\n", "\n"},       {"Go on!", "____________"}, {"隐私", "____"},  // a character, not a byte
        {"é\nü", "__\n__"},
    };
    for (const Case& c : cases) EXPECT_EQ(level_objects::underscoresFor(c.text), c.expected) << c.text;
}

TEST_F(Decor, UnderlineLaysOneUnderscoreCopyOverItsTextThatLetsTapsThrough) {
    // The whole tree is built inactive and woken through the canvas at the end, so the Underline
    // finds its text, rect and button complete when it starts.
    GameObject& canvas = world().createObject("Canvas", nullptr, true);
    world().addComponent<RectTransform>(canvas);
    canvas.getComponent<RectTransform>()->width = 540;
    canvas.getComponent<RectTransform>()->height = 960;
    GameObject& panel = world().createObject("panel", &canvas, true);
    auto& panelRect = world().addComponent<RectTransform>(panel);
    panelRect.x = 20;
    panelRect.y = 30;
    GameObject& link = world().createObject("link", &panel, true);
    auto& rect = world().addComponent<RectTransform>(link);
    rect.x = 10;
    rect.y = -5;
    rect.width = 200;
    rect.height = 40;
    // An uneven place in the tree, with offsets on panel and link and a scale of 1.5, makes a copy
    // under the wrong parent or without the scale miss the comparison below.
    link.transform().localScale = {1.5f, 1.5f, 1};
    auto& label = world().addComponent<Text>(link);
    label.text = "ab";
    label.raycastTarget = true;
    label.fontSize = 26;
    auto& button = world().addComponent<Button>(link);
    world().addComponent<Underline>(link);
    Recorder& rec = spawn("rec");
    button.onClick.push_back(EventBinding{ObjectRef(&rec.gameObject()), "ping", "", false});
    world().activate(canvas);
    frames(5);

    ASSERT_EQ(panel.children().size(), 2u);
    // The copy is the link's next sibling and not its child, so it comes after the link and lies
    // on top. That is why its text must not take taps.
    GameObject* copy = world().object(panel.children()[1]);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &link);
    int live = 0;
    for (const auto& c : copy->components()) {
        // Components removed from the copy may still be listed, so those no longer live are
        // skipped. Text and RectTransform must remain; a Button would catch taps, and an Underline
        // would make the copy copy itself again.
        if (!c->isLive()) continue;
        ++live;
        EXPECT_TRUE(dynamic_cast<Text*>(c.get()) || dynamic_cast<RectTransform*>(c.get())) << c->type().name;
    }
    EXPECT_EQ(live, 2);
    const Text& under = *copy->getComponent<Text>();
    EXPECT_EQ(under.text, "____");
    EXPECT_EQ(under.fontSize, 26);
    EXPECT_FALSE(under.raycastTarget);
    EXPECT_EQ(label.text, "ab");  // the source is untouched
    const ScreenRect a = rect.screenRect(), b = copy->getComponent<RectTransform>()->screenRect();
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.w, b.w);
    EXPECT_FLOAT_EQ(a.h, b.h);
    EXPECT_TRUE(near(copy->transform().localScale, {1.5f, 1.5f, 1}));

    // No copy of the copy, however long it runs.
    frames(30);
    EXPECT_EQ(panel.children().size(), 2u);
    EXPECT_EQ(canvas.children().size(), 1u);

    // A tap on the link reaches its button through the underline on top.
    const float x = a.x + a.w / 2, y = a.y + a.h / 2;
    // Press and release go into separate frames, so the button sees a full tap. The point is the
    // middle of the link, where both rects lie. The count of one rules out a second click from the
    // copy.
    engine().input().queue({InputEvent::Kind::PointerDown, x, y, KeyCode::Escape});
    frames(1);
    engine().input().queue({InputEvent::Kind::PointerUp, x, y, KeyCode::Escape});
    frames(1);
    const auto calls = traceOf("rec");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ping"), 1);
}

// --- the fading overlay ------------------------------------------------------------

TEST_F(Decor, FadingClearsInOnePointTwoFiveSecondsCoversAgainAndClearsAfterASceneLoad) {
    fading& f = make<fading>("fade", {}, [](fading& x) { x.fadeOutTexture = "black"; });
    EXPECT_EQ(f.alpha, 1);
    EXPECT_EQ(f.fadeDir, -1);
    EXPECT_EQ(f.drawDepth, -1000);
    frames(1);  // the first frame starts it; its GUI passes follow
    const float first = f.alpha;
    // Each frame takes 0.8 / 60, about 0.0133, off the opacity. After 74 frames that leaves about
    // 0.0133, still above the 0.01 asked for; the 75th brings it to zero.
    EXPECT_NEAR(first, 1 - 0.8f / 60, 1e-5);
    frames(73);
    EXPECT_NEAR(f.alpha, 1 - 0.8f * 74 / 60, 1e-4);
    EXPECT_GT(f.alpha, 0.01f);
    frames(1);  // 75 passes: 1.25 s
    EXPECT_LE(f.alpha, 1e-5f);
    frames(10);
    EXPECT_EQ(f.alpha, 0);  // clamped, and still drawn

    // Paused play holds the overlay where it is: it runs on the game clock.
    EXPECT_EQ(f.BeginFade(1), 0.8f);
    EXPECT_EQ(f.fadeDir, 1);
    engine().time().timeScale = 0;
    frames(10);
    EXPECT_EQ(f.alpha, 0);
    engine().time().timeScale = 1;
    // The ten paused frames must not count: after resuming it still takes the full 75 frames to
    // cover, with the 74th just short of 1.
    frames(74);
    EXPECT_LT(f.alpha, 1);
    frames(1);
    EXPECT_GE(f.alpha, 1 - 1e-5f);
    frames(5);
    EXPECT_EQ(f.alpha, 1);

    // A scene load turns an overlay that outlives it back to clearing.
    world().dontDestroyOnLoad(f.gameObject());
    f.fadeSpeed = 0.5f;
    EXPECT_EQ(f.BeginFade(1), 0.5f);
    scenes.add("next", R"({"objects": []})");
    ASSERT_TRUE(engine().loadSceneNow("next"));
    EXPECT_EQ(f.fadeDir, -1);
    // The overlay was fully opaque at the load, and 60 frames at speed 0.5 take off one half. A
    // fade that kept its old direction would have stayed at 1.
    frames(60);
    EXPECT_NEAR(f.alpha, 0.5f, 1e-4);
}

TEST_F(Decor, FadingBeginFadeIsCallableByName) {
    fading& f = make<fading>("fade");
    // 100 frames are more than the 75 that clearing needs, so the fade by name starts from exactly
    // 0.
    frames(100);
    ASSERT_EQ(f.alpha, 0);
    // The argument arrives as the text "1" and has to become the whole number BeginFade() takes.
    // The 30 frames that follow raise the opacity to 0.4.
    ASSERT_TRUE(engine().callMethod(f.gameObject(), "BeginFade", MethodArgs{"1", true, nullptr}));
    EXPECT_EQ(f.fadeDir, 1);
    frames(30);
    EXPECT_NEAR(f.alpha, 0.8f * 30 / 60, 1e-4);
}

}  // namespace
}  // namespace enginetest
