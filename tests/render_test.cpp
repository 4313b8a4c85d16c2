// Drawn frames of the shipped scenes, checked by sampling pixels that prove a
// state (the box where the physics has it, a coloured star after a finish,
// the revive dialog over the paused scene, the fade's cover), and the
// headless runner's screenshots.
#include "app/headless_run.h"
#include "gameplay/time_scale.h"
#include "level_objects/fading.h"
#include "platform/core/object_pool.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"
#include "platform/headless/input_script.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/software_canvas.h"
#include "support/headless_fixture.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::Rgb;

const std::string kLevels = std::string(VELNOR_TEST_DATA) + "/levels/";

Rgb expected(Color c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return {b(c.r), b(c.g), b(c.b)};
}
// `top` with alpha `a` over `under`.
Rgb over(Color top, float a, Rgb under) {
    auto ch = [&](float t, Uint8 u) { return static_cast<Uint8>(std::lround(t * 255.f * a + u * (1 - a))); };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b)};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 2) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << "), want (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b)
                                         << ")";
}

class RenderTest : public enginetest::HeadlessScriptTest {
protected:
    app::HeadlessRun& start(const std::string& scene, const std::string& script = "", const std::string& data = "") {
        app::RunOptions o = options(scene, script.empty() ? "" : kLevels + script);
        if (!data.empty()) o.dataDir = (dir_ / data).string();
        app::HeadlessRun& run = open(o);
        std::string error;
        EXPECT_TRUE(run.enableDrawing(error)) << error;
        return run;
    }
    const platform::SoftwareCanvas& draw() {
        const platform::SoftwareCanvas* canvas = run_->drawNow();
        if (!canvas) throw std::runtime_error("nothing drawn");
        return *canvas;
    }
    // Where a world point is drawn, through the scene's camera.
    SDL_Point screenOf(platform::Vec3 p) {
        platform::GameObject* cam = find("Main Camera");
        const auto* camera = cam->getComponent<platform::Camera>();
        const float ppu = platform::kScreenHeight / 2 / camera->orthographicSize;
        const platform::Vec3 eye = cam->transform().position();
        return {static_cast<int>(platform::kScreenWidth / 2 + (p.x - eye.x) * ppu),
                static_cast<int>(platform::kScreenHeight / 2 - (p.y - eye.y) * ppu)};
    }
    Rgb at(SDL_Point p) { return draw().pixel(p.x, p.y); }
    platform::ScreenRect rectOf(const char* name) {
        return find(name)->getComponent<platform::RectTransform>()->screenRect();
    }
    Rgb background() { return expected(find("Main Camera")->getComponent<platform::Camera>()->backgroundColor); }
    // Pixels in a rect that are far from the background colour.
    int inked(const platform::SoftwareCanvas& c, platform::ScreenRect r) {
        const Rgb bg = background();
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
                if (!near(c.pixel(x, y), bg, 40)) ++n;
        return n;
    }
};

TEST_F(RenderTest, TheFirstLevelAtStartShowsTheBoxTheWallsTheFloorAndItsTexts) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    const auto& canvas = draw();
    platform::GameObject* box = find("playerbody");
    EXPECT_TRUE(near(canvas.pixel(screenOf(box->transform().position()).x, screenOf(box->transform().position()).y),
                     expected(platform::palette::kPlayer)));
    // A wall's colour at the wall's screen x, halfway down the screen; the
    // shaft between the walls is the camera's background.
    const SDL_Point wall = screenOf(find("leftwall")->transform().position());
    EXPECT_TRUE(near(canvas.pixel(wall.x, 480), expected(platform::palette::kWall)));
    EXPECT_TRUE(near(canvas.pixel(270, 300), background()));
    // The floor (a deadly block) a few pixels under its top edge.
    platform::GameObject* floor = find("floor");
    const float top = floor->transform().position().y + floor->getComponent<platform::BoxCollider>()->size.y / 2;
    const SDL_Point floorTop = screenOf({0, top, 0});
    ASSERT_LT(floorTop.y + 8, 960) << "the floor is in view at the start";
    EXPECT_TRUE(near(canvas.pixel(floorTop.x, floorTop.y + 8), expected(platform::palette::kDeadly)));

    // Texts are drawn, and the ink in their rect is theirs.
    const platform::ScreenRect hint = rectOf("starthint");
    EXPECT_GT(inked(canvas, hint), 100);
    find("starthint")->getComponent<platform::Text>()->setEnabled(false);
    EXPECT_EQ(inked(draw(), hint), 0);
}

TEST_F(RenderTest, AWorldDecorationIsDrawnWhereItBobsAndGoesWithItsImage) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    platform::GameObject* decor = find("decor1");
    ASSERT_NE(decor, nullptr);
    // Brought into view: it sits behind the shaft, in its own colour, not the background.
    find("Main Camera")->transform().setPosition({0, decor->transform().position().y, -10});
    const SDL_Point centre = screenOf(decor->transform().position());
    EXPECT_FALSE(near(at(centre), background(), 4));
    decor->getComponent<platform::Image>()->setEnabled(false);
    EXPECT_TRUE(near(at(centre), background()));
}

TEST_F(RenderTest, AFinishedLevelShowsItsEarnedStarInTheStarColourAndTheOthersGrey) {
    app::HeadlessRun& run = start("game", "game_finish.txt");
    run.runUntil(15);
    ASSERT_TRUE(active("gametaskpanel"));
    const auto& canvas = draw();
    auto centre = [&](const char* name) {
        const platform::ScreenRect r = rectOf(name);
        return canvas.pixel(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
    };
    EXPECT_TRUE(near(centre("star1"), expected({1, 0.82f, 0.2f, 1})));
    EXPECT_TRUE(near(centre("star2"), expected({0.35f, 0.35f, 0.4f, 1})));
    EXPECT_TRUE(near(centre("star3"), expected({0.35f, 0.35f, 0.4f, 1})));
}

TEST_F(RenderTest, TheReviveDialogCoversThePausedSceneAndFollowsItsScaleAndEnabledFlag) {
    app::HeadlessRun& run = start("game", "game_revive_then_game_over.txt");
    run.runUntil(4.4);
    ASSERT_TRUE(active("revivedialog"));
    ASSERT_EQ(run.engine().time().timeScale, 0.f);
    const Color panel = find("revivedialog")->getComponent<platform::Image>()->color;
    const Rgb onPanel = over(panel, panel.a, background());

    // The centre row at the panel's left margin: only the panel is there (its
    // centre holds the revive button).
    const platform::ScreenRect full = rectOf("revivedialog");
    const SDL_Point margin{static_cast<int>(full.x + 12), static_cast<int>(full.y + full.h / 2)};
    EXPECT_TRUE(near(at(margin), onPanel));
    const platform::ScreenRect button = rectOf("reviveconfirm");
    EXPECT_TRUE(near(at({static_cast<int>(button.x + 6), static_cast<int>(button.y + 6)}),
                     expected(find("reviveconfirm")->getComponent<platform::Image>()->color)));
    // The paused scene is still drawn beside it: the box where it died (at
    // the left wall, half under the dialog: its left part) and the wall.
    const SDL_Point centre = screenOf(find("playerbody")->transform().position());
    const SDL_Point boxLeft{centre.x - 8, centre.y};
    ASSERT_FALSE(full.contains(static_cast<float>(boxLeft.x) + 1, static_cast<float>(boxLeft.y)));
    EXPECT_TRUE(near(at(boxLeft), expected(platform::palette::kPlayer)));
    const SDL_Point wall = screenOf(find("leftwall")->transform().position());
    EXPECT_TRUE(near(at({wall.x, margin.y}), expected(platform::palette::kWall)));

    // Half scale, as while it pops in: the old margin shows the scene, the new
    // one the panel.
    find("revivedialog")->transform().localScale = {0.5f, 0.5f, 1};
    const platform::ScreenRect half = rectOf("revivedialog");
    const SDL_Point halfMargin{static_cast<int>(half.x + 6), static_cast<int>(half.y + half.h / 2)};
    EXPECT_TRUE(near(at(margin), background()));
    EXPECT_TRUE(near(at(halfMargin), onPanel));
    // A disabled image is not drawn.
    find("revivedialog")->getComponent<platform::Image>()->setEnabled(false);
    EXPECT_TRUE(near(at(halfMargin), background()));
}

TEST_F(RenderTest, TheSceneFadeCoversTheFrameByItsAlphaThenFully) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    platform::SceneFade& fade = run.engine().fade();
    fade.start("game", {0, 0, 0, 1}, 1);
    for (int i = 0; i < 15; ++i) run.frame();
    ASSERT_TRUE(fade.covering());
    const float alpha = fade.alpha();
    ASSERT_GT(alpha, 0.3f);
    ASSERT_LT(alpha, 0.7f);
    const SDL_Point box = screenOf(find("playerbody")->transform().position());
    EXPECT_TRUE(near(at(box), over(platform::palette::kPlayer, 1 - alpha, {0, 0, 0})));

    while (fade.covering()) run.frame();  // the frame that loads the scene is drawn fully covered
    ASSERT_EQ(fade.alpha(), 1.f);
    const auto& canvas = draw();
    for (SDL_Point p : {SDL_Point{0, 0}, SDL_Point{270, 480}, SDL_Point{539, 959}, SDL_Point{270, 40},
                        screenOf(find("playerbody")->transform().position())})
        EXPECT_TRUE(near(canvas.pixel(p.x, p.y), {0, 0, 0}, 0)) << p.x << ", " << p.y;
}

TEST_F(RenderTest, TheStartScreensFullScreenFadingCoversTheInterfaceByItsOpacity) {
    app::HeadlessRun& run = start("start");
    run.runUntil(0.5);
    platform::GameObject* fadein = find("fadein");
    ASSERT_NE(fadein, nullptr);
    auto* fading = fadein->getComponent<level_objects::fading>();
    ASSERT_NE(fading, nullptr);
    const float alpha = fading->alpha;
    ASSERT_GT(alpha, 0.2f) << "the fading still covers the screen at 0.5 s";
    const platform::ScreenRect yes = rectOf("yes");
    const SDL_Point corner{static_cast<int>(yes.x + 6), static_cast<int>(yes.y + 6)};
    const Rgb covered = at(corner);
    fading->setEnabled(false);
    const Rgb clear = at(corner);
    // Black at the fading's opacity over what is under it.
    EXPECT_TRUE(near(covered, over({0, 0, 0, 1}, alpha, clear)));
    EXPECT_FALSE(near(covered, clear, 10));
}

TEST_F(RenderTest, ADeathBurstSpreadsRepeatablyAndIsGoneAfterItsDuration) {
    // Two runs with the same burst give the same pixels; drawing a frame
    // again changes nothing.
    std::vector<std::vector<Uint8>> frames;
    int burstPixels = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        app::HeadlessRun& run = start("game", "", "data" + std::to_string(attempt));
        run.runUntil(0.2);
        platform::GameObject* burst = find("boxdeadparticle");
        ASSERT_EQ(burst, nullptr) << "the burst waits for a death";
        burst = run.engine().world().findByPath("boxdeadparticle");
        ASSERT_NE(burst, nullptr);
        burst->transform().setPosition({0, 0, 0});
        burst->setActive(true);
        for (int i = 0; i < 10; ++i) run.frame();
        const auto& canvas = draw();
        const std::vector<Uint8> first(static_cast<Uint8*>(canvas.surface()->pixels),
                                       static_cast<Uint8*>(canvas.surface()->pixels) +
                                           canvas.surface()->pitch * canvas.surface()->h);
        const auto& again = draw();
        EXPECT_EQ(std::memcmp(first.data(), again.surface()->pixels, first.size()), 0);
        frames.push_back(first);

        // Reddish squares around the burst's origin, far from any red block.
        const SDL_Point o = screenOf({0, 0, 0});
        auto reddish = [&](const platform::SoftwareCanvas& c) {
            int n = 0;
            for (int y = o.y - 100; y < o.y + 100; ++y)
                for (int x = o.x - 100; x < o.x + 100; ++x) {
                    const Rgb p = c.pixel(x, y);
                    if (p.r > 120 && p.r > p.g + 60 && p.r > p.b + 60) ++n;
                }
            return n;
        };
        burstPixels = reddish(again);
        EXPECT_GT(burstPixels, 200);
        run.runUntil(0.2 + 10.0 / 60 + 1.0);  // past the burst's 0.8 s
        EXPECT_EQ(reddish(draw()), 0);
        run_.reset();
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "the same burst drawn in two runs differs";
}

// An effect from the scene's pool is the same burst object at every take:
// each take is drawn as a burst of its own, and nothing once it is back.
TEST_F(RenderTest, APooledBurstIsDrawnAgainAtEveryTake) {
    const fs::path sceneDir = dir_ / "scenes";
    fs::create_directories(sceneDir);
    std::ofstream(sceneDir / "index.json") << R"({"scenes": ["bursts"]})";
    std::ofstream(sceneDir / "bursts.json") << R"({
      "objects": [
        {"name": "Main Camera", "position": [0, 0, -10], "components": [
          {"type": "Camera", "orthographicSize": 6, "backgroundColor": [0.1, 0.1, 0.15, 1]}]},
        {"name": "pool", "components": [{"type": "ObjectPool", "items": [{"template": "template:pop", "capacity": 1}]}]}
      ],
      "templates": [{"name": "pop", "components": [
        {"type": "ParticleSystem", "color": [1, 0.2, 0.2, 1], "duration": 0.6, "count": 24},
        {"type": "RemoveAfter", "timecount": 0.8}]}]
    })";
    app::RunOptions o = options("bursts", "");
    o.sceneDir = sceneDir.string();
    app::HeadlessRun& run = open(o);
    std::string error;
    ASSERT_TRUE(run.enableDrawing(error)) << error;
    run.runUntil(0.1);
    const platform::GameObject& prefab = *run.engine().world().findByPath("pop", true);
    auto reddish = [&](const platform::SoftwareCanvas& c) {
        int n = 0;
        for (int y = 280; y < 680; ++y)
            for (int x = 70; x < 470; ++x) {
                const Rgb p = c.pixel(x, y);
                if (p.r > 120 && p.r > p.g + 60 && p.r > p.b + 60) ++n;
            }
        return n;
    };
    const platform::GameObject* first = nullptr;
    for (int take = 1; take <= 2; ++take) {
        SCOPED_TRACE(take);
        const platform::GameObject& copy = platform::spawnCopy(run.engine().world(), prefab, {0, 0, 0}, {});
        if (!first) first = &copy;
        ASSERT_EQ(&copy, first) << "not the pooled copy";
        for (int i = 0; i < 10; ++i) run.frame();
        EXPECT_GT(reddish(draw()), 200) << "the take's burst is not drawn";
        for (int i = 0; i < 60; ++i) run.frame();  // past its 0.8 s
        EXPECT_FALSE(copy.activeSelf());
        EXPECT_EQ(reddish(draw()), 0);
    }
}

TEST_F(RenderTest, ASteadyFrameMakesNoTextTexturesAndAChangedTextMakesOne) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    draw();
    platform::SceneRenderer& renderer = *run.sceneRenderer();
    const auto made = renderer.textRenders();
    const auto held = renderer.cachedTexts();
    for (int i = 0; i < 3; ++i) draw();
    EXPECT_EQ(renderer.textRenders(), made);
    EXPECT_EQ(renderer.cachedTexts(), held);

    auto* percent = find("percent")->getComponent<platform::Text>();
    percent->text = "42%";
    draw();
    draw();
    EXPECT_EQ(renderer.textRenders(), made + 1);
    percent->color.a = 0.5f;  // a fade in alpha reuses the texture
    draw();
    EXPECT_EQ(renderer.textRenders(), made + 1);
}

// The font is opened once and scaled for each size: a text drawn after one
// of another size still comes out at its own size.
TEST_F(RenderTest, TextsOfEachSizeAreDrawnAtTheirOwnSizeFromTheOneFont) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    auto* percent = find("percent")->getComponent<platform::Text>();
    const platform::ScreenRect rect = rectOf("percent");
    const Rgb bg = background();
    // Rows of the text's rect with ink in them.
    auto inkedRows = [&](int size, const char* text) {
        percent->fontSize = size;
        percent->text = text;
        const auto& canvas = draw();
        int rows = 0;
        for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.y + rect.h); ++y)
            for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.w); ++x)
                if (!near(canvas.pixel(x, y), bg, 40)) {
                    ++rows;
                    break;
                }
        return rows;
    };
    const int small = inkedRows(16, "18%");
    const int large = inkedRows(40, "18%");
    EXPECT_GT(small, 5);
    EXPECT_GT(large, small * 2) << "small " << small << ", large " << large;
    EXPECT_EQ(inkedRows(16, "19%"), small) << "back to the small size after the large one";
}

// A pooled dart is a pointed hazard, a bubble a ring, an elastic line the
// line between its points over a faint band where it catches the box (which
// tints nothing standing in it), and a door a frame around an arrow pointing
// down (it sends the box back).
TEST_F(RenderTest, DartsBubblesElasticLinesAndDoorsReadAsWhatTheyAre) {
    const fs::path sceneDir = dir_ / "scenes";
    fs::create_directories(sceneDir);
    std::ofstream(sceneDir / "index.json") << R"({"scenes": ["objects"]})";
    std::ofstream(sceneDir / "objects.json") << R"({
      "objects": [
        {"name": "Main Camera", "position": [0, 0, -10], "components": [
          {"type": "Camera", "orthographicSize": 6, "backgroundColor": [0.1, 0.1, 0.15, 1]}]},
        {"name": "pool", "components": [{"type": "ObjectPool", "items": [{"template": "template:dart", "capacity": 1}]}]},
        {"name": "bubble", "tag": "bubble", "position": [-2, 3, 0], "components": [
          {"type": "SphereCollider", "radius": 0.5, "isTrigger": true}]},
        {"name": "rope", "position": [0, -2, 0], "components": [
          {"type": "LineRenderer", "positions": [[-3, -2, 0], [0, -3, 0], [3, -2, 0]], "color": [0.4, 1, 0.3, 1],
           "width": 0.1}]},
        {"name": "line", "tag": "elastic", "position": [0, -2, 0], "components": [
          {"type": "BoxCollider", "size": [6, 0.5, 1], "isTrigger": true}]},
        {"name": "door", "tag": "door", "position": [1, 0, 0], "components": [
          {"type": "BoxCollider", "size": [2, 2, 1], "isTrigger": true}]},
        {"name": "block", "layer": 9, "position": [2.5, -2, 0], "components": [
          {"type": "BoxCollider", "size": [1, 0.4, 1]}]}
      ],
      "templates": [{"name": "dart", "tag": "dart", "components": [{"type": "BoxCollider", "size": [1, 0.4, 0.4]}]}]
    })";
    app::RunOptions o = options("objects", "");
    o.sceneDir = sceneDir.string();
    app::HeadlessRun& run = open(o);
    std::string error;
    ASSERT_TRUE(run.enableDrawing(error)) << error;
    run.runUntil(0.1);
    auto* pool = platform::ObjectPool::in(run.engine().world());
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->take("dart", {2, 3, 0}, {}), nullptr);
    const auto& canvas = draw();
    auto pixel = [&](platform::Vec3 p) {
        const SDL_Point s = screenOf(p);
        return canvas.pixel(s.x, s.y);
    };

    EXPECT_TRUE(near(pixel({2, 3, 0}), expected(platform::palette::kDart)));
    EXPECT_TRUE(near(pixel({2.4f, 3.15f, 0}), background())) << "a diamond: the box's corners stay clear";
    EXPECT_TRUE(near(pixel({-2.48f, 3, 0}), expected(platform::palette::kBubble)));
    EXPECT_TRUE(near(pixel({-2, 3, 0}), background())) << "a ring";
    // The line is drawn along its points; the volume around it only tinted.
    EXPECT_TRUE(near(pixel({-1.5f, -2.5f, 0}), expected({0.4f, 1, 0.3f, 1})));
    EXPECT_TRUE(near(pixel({-2.5f, -1.9f, 0}),
                     over(platform::palette::kElasticZone, platform::palette::kElasticZone.a, background())));
    EXPECT_TRUE(near(pixel({2.5f, -2, 0}), expected(platform::palette::kDeadly))) << "a block in the band stays red";
    // The door: its frame, an arrow's shaft above its centre and its head
    // below, wide under the centre and narrow at the tip, on a faint fill.
    const Rgb door = expected(platform::palette::kDoor);
    const Rgb fill = over(platform::palette::kDoor, 0.3f, background());
    EXPECT_TRUE(near(pixel({0.02f, 0, 0}), door)) << "the frame";
    EXPECT_TRUE(near(pixel({1, 0.3f, 0}), door)) << "the shaft";
    EXPECT_TRUE(near(pixel({0.7f, 0.3f, 0}), fill)) << "beside the shaft";
    EXPECT_TRUE(near(pixel({0.55f, -0.1f, 0}), door)) << "the head, wide at the top";
    EXPECT_TRUE(near(pixel({1, -0.5f, 0}), door)) << "the tip";
    EXPECT_TRUE(near(pixel({0.6f, -0.5f, 0}), fill)) << "beside the tip";
}

// A scene may scale a shape to a float's largest: the circle and the ring are
// then drawn with their most edges (their edge count once overflowed an int),
// and a wall drawn over them is drawn as ever.
TEST_F(RenderTest, ShapesScaledToAFloatsLargestAreDrawnWithTheRestOfTheFrame) {
    const fs::path scenes = dir_ / "scenes";
    fs::create_directories(scenes);
    std::ofstream(scenes / "index.json") << R"({"scenes": ["huge"]})";
    std::ofstream(scenes / "huge.json") << R"({"objects": [
      {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographicSize": 7}]},
      {"name": "end", "tag": "terminalpoint", "scale": [1e8, 1e8, 1],
       "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "far end", "tag": "terminalpoint", "scale": [3e38, 3e38, 1],
       "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "door", "tag": "door", "scale": [1e8, 1e8, 1], "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "wall", "layer": 8, "position": [0, -5, 0],
       "components": [{"type": "BoxCollider", "size": [2, 2, 1]}]}]})";
    app::RunOptions o = options("huge", "");
    o.sceneDir = scenes.string();
    app::HeadlessRun& run = open(o);
    run.frame();
    const platform::SoftwareCanvas& canvas = draw();
    EXPECT_TRUE(near(canvas.pixel(270, 480 + 5 * 960 / 14), expected(platform::palette::kWall)));
    EXPECT_EQ(errors(), "");
}

// ---- screenshots ------------------------------------------------------------

class ScreenshotTest : public enginetest::HeadlessScriptTest {
protected:
    std::string script(const std::string& text) {
        const fs::path path = dir_ / "script.txt";
        std::ofstream(path) << text;
        return path.string();
    }
};

TEST_F(ScreenshotTest, AScriptEventWritesTheDrawnFrameAsAPng) {
    app::RunOptions o = options("game", script("0.5 screenshot level-start_1\n"));
    o.screenshotDir = (dir_ / "shots").string();
    app::HeadlessRun& run = open(o);
    run.runUntil(1);
    const fs::path file = dir_ / "shots" / "level-start_1.png";
    ASSERT_TRUE(fs::exists(file)) << errors();
    EXPECT_TRUE(logged("screenshot written: " + file.string()));

    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    EXPECT_EQ(loaded->w, 540);
    EXPECT_EQ(loaded->h, 960);
    // The box is in it, where the box was drawn.
    const SDL_Point box = [&] {
        platform::GameObject* cam = find("Main Camera");
        const float ppu = 480 / cam->getComponent<platform::Camera>()->orthographicSize;
        const platform::Vec3 p = find("playerbody")->transform().position(), eye = cam->transform().position();
        return SDL_Point{static_cast<int>(270 + (p.x - eye.x) * ppu), static_cast<int>(480 - (p.y - eye.y) * ppu)};
    }();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    ASSERT_NE(rgb, nullptr);
    Uint32 value = 0;
    std::memcpy(&value, static_cast<Uint8*>(rgb->pixels) + box.y * rgb->pitch + box.x * 4, 4);
    Rgb got;
    SDL_GetRGB(value, rgb->format, &got.r, &got.g, &got.b);
    EXPECT_TRUE(near(got, expected(platform::palette::kPlayer)));
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    EXPECT_EQ(errors(), "");
}

TEST_F(ScreenshotTest, TheDebugTimeScaleSavesAFramePerShiftFrameBesideTheDataFolder) {
    app::HeadlessRun& run = open(options("game", script("0.5 key shift-down\n0.54 key shift-up\n")));
    platform::GameObject& debug = run.engine().world().createObject("debug");
    run.engine().world().addComponent<gameplay::TimeScale>(debug).timescale = 1;
    run.runUntil(1);
    std::vector<std::string> shots;
    for (const auto& entry : fs::directory_iterator(dir_))
        // dir_ holds the data folder: the shots land one folder above it.
        if (entry.path().filename().string().starts_with("screenshot_")) shots.push_back(entry.path().string());
    ASSERT_FALSE(shots.empty()) << errors();
    EXPECT_LE(shots.size(), 4u) << "one per frame with Shift held, about three frames";
    for (const std::string& shot : shots) {
        SDL_Surface* loaded = IMG_Load(shot.c_str());
        ASSERT_NE(loaded, nullptr) << shot;
        EXPECT_EQ(loaded->w, 540);
        SDL_FreeSurface(loaded);
    }
    EXPECT_EQ(errors(), "");
}

TEST_F(ScreenshotTest, WithoutAScreenshotFolderTheEventIsAnErrorLineAndNothingIsWritten) {
    app::HeadlessRun& run = open(options("game", script("# one shot\n0.5 screenshot shot\n")));
    run.runUntil(1);
    EXPECT_TRUE(logged(":2: screenshot shot: no --screenshot-dir given", true)) << errors();
    EXPECT_EQ(run.sceneRenderer(), nullptr) << "nothing is drawn without a reason to";
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        EXPECT_NE(entry.path().extension(), ".png") << entry.path();
}

TEST(ScreenshotScript, OnlyAPlainFileNameIsAccepted) {
    std::string error;
    const auto ok = platform::parseInputScript("1 screenshot Level-2_end\n", "s.txt", 60, error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(ok->events.size(), 1u);
    EXPECT_EQ(ok->events[0].kind, platform::ScriptEvent::Kind::Screenshot);
    EXPECT_EQ(ok->events[0].text, "Level-2_end");
    EXPECT_EQ(ok->events[0].frame, 60);

    struct Bad {
        const char* line;
        const char* says;
    };
    for (const Bad& bad : {Bad{"1 screenshot ../outside", "letters, digits"}, Bad{"1 screenshot a/b", "letters, digits"},
                           Bad{"1 screenshot shot.png", "letters, digits"}, Bad{"1 screenshot /tmp/x", "letters, digits"},
                           Bad{"1 screenshot 截图", "letters, digits"}, Bad{"1 screenshot a\\b", "letters, digits"},
                           Bad{"1 screenshot", "one file name"}, Bad{"1 screenshot a b", "one file name"}}) {
        error.clear();
        EXPECT_FALSE(platform::parseInputScript(std::string("0 tap\n") + bad.line + "\n", "s.txt", 60, error))
            << bad.line;
        EXPECT_NE(error.find("s.txt:2: "), std::string::npos) << error;
        EXPECT_NE(error.find(bad.says), std::string::npos) << bad.line << ": " << error;
    }
}

}  // namespace
