// Drawn frames of the shipped scenes, checked by sampling pixels that prove a
// state (the box where the physics has it, a coloured star after a finish,
// the revive dialog over the paused scene, the fade's cover), and the
// headless runner's screenshots.
#include "app/game_look.h"
#include "app/headless_run.h"
#include "gameplay/layers.h"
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

// A style of the game's theme, by the tag or the layer its rule names.
const platform::Style& styleOf(const std::string& tag, int layer = -1) {
    for (const platform::StyleRule& r : app::gameTheme().styles)
        if (r.tag == tag && r.layer == layer) return r.style;
    throw std::runtime_error("no style for " + tag);
}
const platform::Style& avatarStyle() { return styleOf("Player"); }
const platform::Style& wallStyle() { return styleOf("", gameplay::kWallLayer); }

// Red stands out of green and blue: what danger is drawn in.
bool reddish(Rgb p) { return p.r > 90 && p.r > p.g + 50 && p.r > p.b + 30; }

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
    // A run, drawn, of a scene of the test's own, written into a scene folder
    // of its own as its only scene.
    app::HeadlessRun& startOwn(const std::string& scene, const std::string& json) {
        const fs::path sceneDir = dir_ / "scenes";
        fs::create_directories(sceneDir);
        std::ofstream(sceneDir / "index.json") << R"({"scenes": [")" << scene << R"("]})";
        std::ofstream(sceneDir / (scene + ".json")) << json;
        app::RunOptions o = options(scene, "");
        o.sceneDir = sceneDir.string();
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
    // The backdrop's gradient at a screen row.
    Rgb background(int y) { return expected(run_->sceneRenderer()->backdropAt(static_cast<float>(y) + 0.5f)); }
    // The backdrop there, give or take its faint parallax layers.
    ::testing::AssertionResult onBackdrop(SDL_Point p) { return near(at(p), background(p.y), 24); }
    // A point of the box's body, clear of its face.
    SDL_Point boxBody() {
        const SDL_Point c = screenOf(find("playerbody")->transform().position());
        return {c.x - 11, c.y + 10};
    }
    // Pixels in a rect that are far from the backdrop.
    int inked(const platform::SoftwareCanvas& c, platform::ScreenRect r) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
                if (!near(c.pixel(x, y), background(y), 60)) ++n;
        return n;
    }
};

TEST_F(RenderTest, TheFirstLevelAtStartShowsTheBoxTheWallsTheFloorAndItsTexts) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    const auto& canvas = draw();
    const SDL_Point body = boxBody();
    EXPECT_TRUE(near(canvas.pixel(body.x, body.y), expected(avatarStyle().fill), 70));
    // A wall's colour at the wall's screen x, halfway down the screen; the
    // shaft between the walls is the backdrop.
    const SDL_Point wall = screenOf(find("leftwall")->transform().position());
    EXPECT_TRUE(near(canvas.pixel(wall.x, 480), expected(wallStyle().fill), 45));
    EXPECT_TRUE(onBackdrop({270, 300}));
    EXPECT_TRUE(onBackdrop({body.x + 40, body.y})) << "the box ends where its collider does";
    // The floor (a deadly block) inside its teeth.
    platform::GameObject* floor = find("floor");
    const float top = floor->transform().position().y + floor->getComponent<platform::BoxCollider>()->size.y / 2;
    const SDL_Point floorTop = screenOf({0, top, 0});
    ASSERT_LT(floorTop.y + 11, 960) << "the floor is in view at the start";
    EXPECT_TRUE(reddish(canvas.pixel(floorTop.x, floorTop.y + 11)));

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
    const Rgb shown = at(centre);
    decor->getComponent<platform::Image>()->setEnabled(false);
    const Rgb hidden = at(centre);
    EXPECT_TRUE(near(hidden, background(centre.y), 24));
    EXPECT_FALSE(near(shown, hidden, 6)) << "a decoration is lighter than what is behind it";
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
    run.runUntil(4.6);  // the death's flash and shake are over, the advert asked for failed
    ASSERT_TRUE(active("revivedialog"));
    ASSERT_EQ(run.engine().time().timeScale, 0.f);
    const Color panel = find("revivedialog")->getComponent<platform::Image>()->color;

    // The centre row at the panel's left margin: only the panel is there (its
    // centre holds the revive button).
    const platform::ScreenRect full = rectOf("revivedialog");
    const SDL_Point margin{static_cast<int>(full.x + 12), static_cast<int>(full.y + full.h / 2)};
    const Rgb onPanel = over(panel, panel.a, background(margin.y));
    EXPECT_TRUE(near(at(margin), onPanel, 4));
    const platform::ScreenRect button = rectOf("reviveconfirm");
    EXPECT_TRUE(near(at({static_cast<int>(button.x + 6), static_cast<int>(button.y + 6)}),
                     expected(find("reviveconfirm")->getComponent<platform::Image>()->color)));
    // The paused scene is still drawn beside it: the box where it died (at
    // the left wall, half under the dialog: its left part) and the wall.
    const SDL_Point boxLeft = boxBody();
    ASSERT_FALSE(full.contains(static_cast<float>(boxLeft.x) + 1, static_cast<float>(boxLeft.y)));
    EXPECT_TRUE(near(at(boxLeft), expected(avatarStyle().fill), 70));
    const SDL_Point wall = screenOf(find("leftwall")->transform().position());
    EXPECT_TRUE(near(at({wall.x, margin.y}), expected(wallStyle().fill), 45));

    // Half scale, as while it pops in: the old margin shows the scene, the new
    // one the panel.
    find("revivedialog")->transform().localScale = {0.5f, 0.5f, 1};
    const platform::ScreenRect half = rectOf("revivedialog");
    const SDL_Point halfMargin{static_cast<int>(half.x + 6), static_cast<int>(half.y + half.h / 2)};
    EXPECT_TRUE(onBackdrop(margin));
    EXPECT_TRUE(near(at(halfMargin), over(panel, panel.a, background(halfMargin.y)), 4));
    // A disabled image is not drawn.
    find("revivedialog")->getComponent<platform::Image>()->setEnabled(false);
    EXPECT_TRUE(onBackdrop(halfMargin));
}

TEST_F(RenderTest, TheSceneFadeCoversTheFrameByItsAlphaThenFully) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    const SDL_Point box = boxBody();
    const Rgb clear = at(box);
    platform::SceneFade& fade = run.engine().fade();
    fade.start("game", {0, 0, 0, 1}, 1);
    for (int i = 0; i < 15; ++i) run.frame();
    ASSERT_TRUE(fade.covering());
    const float alpha = fade.alpha();
    ASSERT_GT(alpha, 0.3f);
    ASSERT_LT(alpha, 0.7f);
    ASSERT_EQ(boxBody().y, box.y) << "the box waits for its first tap";
    EXPECT_TRUE(near(at(box), over({clear.r / 255.f, clear.g / 255.f, clear.b / 255.f, 1}, 1 - alpha, {0, 0, 0})));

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
        const std::vector<Uint8> first(
            static_cast<Uint8*>(canvas.surface()->pixels),
            static_cast<Uint8*>(canvas.surface()->pixels) + canvas.surface()->pitch * canvas.surface()->h);
        const auto& again = draw();
        EXPECT_EQ(std::memcmp(first.data(), again.surface()->pixels, first.size()), 0);
        frames.push_back(first);

        // Reddish squares around the burst's origin, far from any red block.
        const SDL_Point o = screenOf({0, 0, 0});
        auto burstInk = [&](const platform::SoftwareCanvas& c) {
            int n = 0;
            for (int y = o.y - 100; y < o.y + 100; ++y)
                for (int x = o.x - 100; x < o.x + 100; ++x) {
                    const Rgb p = c.pixel(x, y);
                    if (p.r > 120 && p.r > p.g + 60 && p.r > p.b + 60) ++n;
                }
            return n;
        };
        burstPixels = burstInk(again);
        EXPECT_GT(burstPixels, 200);
        run.runUntil(0.2 + 10.0 / 60 + 1.0);  // past the burst's 0.8 s
        EXPECT_EQ(burstInk(draw()), 0);
        run_.reset();
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "the same burst drawn in two runs differs";
}

// An effect from the scene's pool is the same burst object at every take:
// each take is drawn as a burst of its own, and nothing once it is back.
TEST_F(RenderTest, APooledBurstIsDrawnAgainAtEveryTake) {
    app::HeadlessRun& run = startOwn("bursts", R"({
      "objects": [
        {"name": "Main Camera", "position": [0, 0, -10], "components": [
          {"type": "Camera", "orthographicSize": 6, "backgroundColor": [0.1, 0.1, 0.15, 1]}]},
        {"name": "pool", "components": [{"type": "ObjectPool", "items": [{"template": "template:pop", "capacity": 1}]}]}
      ],
      "templates": [{"name": "pop", "components": [
        {"type": "ParticleSystem", "color": [1, 0.2, 0.2, 1], "duration": 0.6, "count": 24},
        {"type": "RemoveAfter", "timecount": 0.8}]}]
    })");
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

// Words are kept as whole textures by what they say; numbers are composed
// of glyphs, each made once per size, so a changing number makes nothing new
// once its digits have been seen.
TEST_F(RenderTest, ASteadyFrameMakesNoTextTexturesAndAChangedTextMakesOne) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    draw();
    platform::SceneRenderer& renderer = *run.sceneRenderer();
    const auto made = renderer.textRenders();
    const auto glyphs = renderer.glyphRenders();
    const auto held = renderer.cachedTexts();
    for (int i = 0; i < 3; ++i) draw();
    EXPECT_EQ(renderer.textRenders(), made);
    EXPECT_EQ(renderer.glyphRenders(), glyphs);
    EXPECT_EQ(renderer.cachedTexts(), held);

    // "0%" and "10" are on the screen: of "42%" only the 4 and the 2 are new.
    auto* percent = find("percent")->getComponent<platform::Text>();
    const platform::ScreenRect where = rectOf("percent");
    auto white = [&](const platform::SoftwareCanvas& c) {
        int n = 0;
        for (int y = static_cast<int>(where.y); y < static_cast<int>(where.y + where.h); ++y)
            for (int x = static_cast<int>(where.x); x < static_cast<int>(where.x + where.w); ++x)
                if (const Rgb p = c.pixel(x, y); p.r > 200 && p.g > 200 && p.b > 200) ++n;
        return n;
    };
    const int zero = white(draw());
    percent->text = "42%";
    const int fortyTwo = white(draw());
    draw();
    EXPECT_EQ(renderer.textRenders(), made);
    EXPECT_EQ(renderer.glyphRenders(), glyphs + 2);
    EXPECT_GT(fortyTwo, zero) << "three glyphs have more ink than two";
    percent->text = "24%";
    draw();
    EXPECT_EQ(renderer.glyphRenders(), glyphs + 2);

    auto* hint = find("starthint")->getComponent<platform::Text>();
    hint->text = "Tap again";
    draw();
    draw();
    EXPECT_EQ(renderer.textRenders(), made + 1);
    hint->color.a = 0.5f;  // a fade in alpha reuses the texture
    draw();
    hint->text = "Tap to jump";  // still kept
    draw();
    EXPECT_EQ(renderer.textRenders(), made + 1);
}

// A text drawn after one of another size still comes out at its own size.
TEST_F(RenderTest, TextsOfEachSizeAreDrawnAtTheirOwnSize) {
    app::HeadlessRun& run = start("game");
    run.runUntil(0.2);
    auto* percent = find("percent")->getComponent<platform::Text>();
    const platform::ScreenRect rect = rectOf("percent");
    const int x0 = static_cast<int>(rect.x), x1 = static_cast<int>(rect.x + rect.w);
    const int y0 = static_cast<int>(rect.y), y1 = static_cast<int>(rect.y + rect.h);
    percent->text = "";
    std::vector<Rgb> blank;
    {
        const auto& canvas = draw();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) blank.push_back(canvas.pixel(x, y));
    }
    // Rows of the text's rect with ink in them: pixels that differ from the
    // same frame without the text.
    auto inkedRows = [&](int size, const char* text) {
        percent->fontSize = size;
        percent->text = text;
        const auto& canvas = draw();
        int rows = 0;
        std::size_t i = 0;
        for (int y = y0; y < y1; ++y) {
            bool inked = false;
            for (int x = x0; x < x1; ++x, ++i) inked = inked || !near(canvas.pixel(x, y), blank[i], 40);
            rows += inked ? 1 : 0;
        }
        return rows;
    };
    const int small = inkedRows(16, "18%");
    const int large = inkedRows(40, "18%");
    EXPECT_GT(small, 5);
    EXPECT_GT(large, small * 2) << "small " << small << ", large " << large;
    EXPECT_EQ(inkedRows(16, "19%"), small) << "back to the small size after the large one";
}

// A pooled dart is a pointed hazard, a bubble a clear sphere with a rim, an
// elastic line the line between its points over a faint band where it
// catches the box (which tints nothing standing in it), and a door a portal
// with a chevron pointing down (it sends the box back).
TEST_F(RenderTest, DartsBubblesElasticLinesAndDoorsReadAsWhatTheyAre) {
    app::HeadlessRun& run = startOwn("objects", R"({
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
    })");
    run.runUntil(0.1);
    auto* pool = platform::ObjectPool::in(run.engine().world());
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->take("dart", {2, 3, 0}, {}), nullptr);
    const auto& canvas = draw();
    auto pixel = [&](platform::Vec3 p) {
        const SDL_Point s = screenOf(p);
        return canvas.pixel(s.x, s.y);
    };

    EXPECT_TRUE(near(pixel({2, 3, 0}), expected(styleOf("dart").detail), 30)) << "the shaft";
    EXPECT_TRUE(reddish(pixel({2.3f, 3, 0}))) << "the tip";
    const SDL_Point corner = screenOf({2.4f, 3.15f, 0});
    EXPECT_TRUE(near(canvas.pixel(corner.x, corner.y), background(corner.y), 24))
        << "pointed: the box's corners stay clear";
    // The brightest pixel across the bubble's edge (it wobbles a little) is its rim.
    Rgb rim{};
    for (float x = -2.56f; x < -2.42f; x += 0.01f)
        if (const Rgb p = pixel({x, 3, 0}); p.r + p.g + p.b > rim.r + rim.g + rim.b) rim = p;
    EXPECT_TRUE(near(rim, expected(styleOf("bubble").edge), 40)) << "the rim";
    const SDL_Point inside = screenOf({-2, 2.8f, 0});
    EXPECT_TRUE(near(canvas.pixel(inside.x, inside.y), background(inside.y), 24)) << "clear inside";
    // The line is drawn along its points; the volume around it only tinted.
    EXPECT_TRUE(near(pixel({-1.5f, -2.5f, 0}), expected({0.4f, 1, 0.3f, 1})));
    const SDL_Point band = screenOf({-2.5f, -1.9f, 0});
    const Rgb tinted = canvas.pixel(band.x, band.y), behind = background(band.y);
    EXPECT_GT(tinted.g, behind.g + 4) << "greener than the backdrop";
    EXPECT_TRUE(near(tinted, behind, 40)) << "but only tinted";
    EXPECT_TRUE(reddish(pixel({2.5f, -2, 0}))) << "a block in the band stays red";
    // The door is a portal: a bright violet ring round a dark swirl, with a
    // chevron pointing down (it sends the box back).
    const Rgb ring = pixel({0.17f, 0, 0}), core = pixel({1.35f, 0.35f, 0}), chevron = pixel({1, -0.28f, 0});
    EXPECT_TRUE(ring.b > ring.g + 40 && ring.r > ring.g + 20) << "violet";
    EXPECT_GT(ring.r + ring.g + ring.b, core.r + core.g + core.b) << "the ring is brighter than the inside";
    EXPECT_TRUE(core.b > core.g) << "the inside is a violet swirl";
    EXPECT_TRUE(chevron.r > 180 && chevron.g > 150 && chevron.b > 180) << "the chevron is near white";
}

// A scene may scale a shape to a float's largest: the circle and the ring are
// then drawn with their most edges (their edge count once overflowed an int),
// and a wall drawn over them is drawn as ever.
TEST_F(RenderTest, ShapesScaledToAFloatsLargestAreDrawnWithTheRestOfTheFrame) {
    app::HeadlessRun& run = startOwn("huge", R"({"objects": [
      {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographicSize": 7}]},
      {"name": "end", "tag": "terminalpoint", "scale": [1e8, 1e8, 1],
       "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "far end", "tag": "terminalpoint", "scale": [3e38, 3e38, 1],
       "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "door", "tag": "door", "scale": [1e8, 1e8, 1], "components": [{"type": "SphereCollider", "radius": 1}]},
      {"name": "wall", "layer": 8, "position": [0, -5, 0],
       "components": [{"type": "BoxCollider", "size": [2, 2, 1]}]}]})");
    run.frame();
    const platform::SoftwareCanvas& canvas = draw();
    EXPECT_TRUE(near(canvas.pixel(270, 480 + 5 * 960 / 14), expected(wallStyle().fill), 45));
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
    // The box is in it, where the box was drawn (its body, clear of its face).
    const SDL_Point box = [&] {
        platform::GameObject* cam = find("Main Camera");
        const float ppu = 480 / cam->getComponent<platform::Camera>()->orthographicSize;
        const platform::Vec3 p = find("playerbody")->transform().position(), eye = cam->transform().position();
        return SDL_Point{static_cast<int>(270 + (p.x - eye.x) * ppu) - 11,
                         static_cast<int>(480 - (p.y - eye.y) * ppu) + 10};
    }();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    ASSERT_NE(rgb, nullptr);
    Uint32 value = 0;
    std::memcpy(&value, static_cast<Uint8*>(rgb->pixels) + box.y * rgb->pitch + box.x * 4, 4);
    Rgb got;
    SDL_GetRGB(value, rgb->format, &got.r, &got.g, &got.b);
    EXPECT_TRUE(near(got, expected(avatarStyle().fill), 70));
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
    for (const Bad& bad :
         {Bad{"1 screenshot ../outside", "letters, digits"}, Bad{"1 screenshot a/b", "letters, digits"},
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

// ---- feedback, on real time ------------------------------------------------------

// The column of the strongest brightness step along a row, left of the
// shaft's middle: a wall's lit edge against the backdrop.
int strongestStep(const platform::SoftwareCanvas& c, int y) {
    int best = 0, bestX = -1;
    auto light = [&](int x) {
        const Rgb p = c.pixel(x, y);
        return p.r + p.g + p.b;
    };
    for (int x = 1; x < 270; ++x)
        if (const int step = std::abs(light(x) - light(x - 1)); step > best) {
            best = step;
            bestX = x;
        }
    return bestX;
}

// A death: from the very frame the box dies (as the revive dialog begins to
// open) the world shakes, the screen flashes and the burst spreads, all of it
// on real time while the dialog holds the game still; the backdrop is a gradient
// from the scene's top colour to its bottom colour.
TEST_F(RenderTest, ADeathShakesFlashesAndBurstsOnRealTimeBeforeTheDialog) {
    app::HeadlessRun& run = start("game", "game_revive_then_wall_death.txt");
    run.runUntil(1);
    // The gradient, before the revive dialog covers the shaft's middle: the
    // scene's own top and bottom colours (give or take the faint parallax),
    // darker at the bottom.
    {
        const platform::Backdrop* game = nullptr;
        for (const platform::SceneBackdrop& s : app::gameTheme().scenes)
            if (s.scene == "game") game = &s.backdrop;
        ASSERT_NE(game, nullptr);
        const platform::SoftwareCanvas& playing = draw();
        const Rgb top = playing.pixel(270, 150), bottom = playing.pixel(270, 940);
        EXPECT_TRUE(near(top, expected(platform::mix(game->top, game->bottom, 150.f / 960)), 24));
        EXPECT_TRUE(near(bottom, expected(game->bottom), 24));
        EXPECT_GT(top.r + top.g + top.b, bottom.r + bottom.g + bottom.b + 60);
    }
    while (!active("boxdeadparticle") && run.frames() < 6 * 60) run.frame();
    ASSERT_TRUE(active("boxdeadparticle")) << "no death";
    // The revive dialog holds the game from this frame on: what follows runs on real time.
    ASSERT_EQ(run.engine().time().timeScale, 0.f);
    const std::int64_t death = run.frames();
    run.frame();  // a frame into the impact: its shake is under way
    const platform::SoftwareCanvas& shaken = draw();
    const SDL_FPoint shake = run.sceneRenderer()->shake();
    ASSERT_GT(std::abs(shake.x), 1.5f) << "the world does not shake";
    const SDL_Point box = boxBody();
    const int row = box.y < 480 ? 760 : 200;  // clear of the box and its burst
    const int shakenEdge = strongestStep(shaken, row);
    const Rgb shakenMiddle = shaken.pixel(270, row);
    // A third of a second on, the flash has faded and the burst's red sparks
    // fly round the box, not elsewhere.
    while (run.frames() < death + 20) run.frame();
    const platform::SoftwareCanvas& spreading = draw();
    auto redIn = [&](const platform::SoftwareCanvas& c, int cx, int cy) {
        int n = 0;
        for (int y = cy - 90; y < cy + 90; ++y)
            for (int x = std::max(0, cx - 90); x < std::min(540, cx + 90); ++x)
                if (reddish(c.pixel(x, y))) ++n;
        return n;
    };
    const int nearBox = redIn(spreading, box.x, box.y), elsewhere = redIn(spreading, 270, row);
    EXPECT_GT(nearBox, 150) << "the burst plays while the game is held";
    EXPECT_LT(elsewhere, 20);

    // Long after, on real time: the game stands still under the dialog and
    // nothing of the impact is left.
    while (run.frames() < death + 50) run.frame();
    ASSERT_TRUE(active("revivedialog"));
    ASSERT_EQ(run.engine().time().timeScale, 0.f);
    const platform::SoftwareCanvas& calm = draw();
    EXPECT_EQ(run.sceneRenderer()->shake().x, 0.f);
    EXPECT_EQ(run.sceneRenderer()->shake().y, 0.f);
    const int calmEdge = strongestStep(calm, row);
    ASSERT_GT(calmEdge, 0);
    EXPECT_NEAR(shakenEdge - calmEdge, std::round(shake.x), 1.0) << "the wall is drawn shaken by the shake";
    const Rgb calmMiddle = calm.pixel(270, row);
    EXPECT_GT(shakenMiddle.r, calmMiddle.r + 15) << "the flash tints the screen red";
}

// A tap: a ring where the box was, gone within half a second. A ring shows
// all round its centre, where the yellow aim line crosses a ray or two at
// most. (The burst at the aim point sits on the line's own end mark, which
// moves every frame: no pixel count tells them apart.)
TEST_F(RenderTest, ATapRingsWhereTheBoxWas) {
    app::HeadlessRun& run = start("game", "game_finish.txt");
    auto yellow = [](Rgb p) { return p.r > 110 && p.r > p.b + 50 && p.g > p.b + 40; };
    // Of 36 rays from `at`, how many meet a yellow pixel between `from` and `to`.
    auto ringed = [&](const platform::SoftwareCanvas& c, SDL_Point at, float from, float to) {
        int rays = 0;
        for (int i = 0; i < 36; ++i) {
            const float a = static_cast<float>(i) * 2 * 3.14159265f / 36;
            for (float r = from; r < to; r += 1) {
                const int x = at.x + static_cast<int>(std::lround(r * std::cos(a)));
                const int y = at.y + static_cast<int>(std::lround(r * std::sin(a)));
                if (x >= 0 && x < 540 && y >= 0 && y < 960 && yellow(c.pixel(x, y))) {
                    ++rays;
                    break;
                }
            }
        }
        return rays;
    };
    run.runUntil(0.1);
    auto* line = find("playerbody")->getComponent<platform::LineRenderer>();
    ASSERT_TRUE(line && line->positionCount() >= 2);
    const platform::Vec3 firstAim = line->positions.back();
    SDL_Point tappedAt{};
    while (run.frames() < 40 && line->positions.back().x == firstAim.x && line->positions.back().y == firstAim.y) {
        tappedAt = screenOf(find("playerbody")->transform().position());
        run.frame();
    }
    ASSERT_LT(run.frames(), 40) << "no tap";
    EXPECT_LT(ringed(draw(), tappedAt, 26, 70), 6) << "nothing yet";  // the tap is noticed at this frame
    for (int i = 0; i < 4; ++i) run.frame();
    const platform::SoftwareCanvas& after = draw();
    EXPECT_GT(ringed(after, tappedAt, 26, 70), 28) << "a ring where the box was";
    for (int i = 0; i < 30; ++i) run.frame();
    const platform::SoftwareCanvas& later = draw();
    EXPECT_LT(ringed(later, tappedAt, 26, 70), 6) << "gone in half a second";
}

// What plays where an object leaves the world, by its kind: each draws round
// its place for a moment and leaves nothing; a coin's "+1" rises above it.
TEST_F(RenderTest, ObjectsLeavingTheWorldPopByTheirKindAndACoinShowsARisingPlusOne) {
    app::HeadlessRun& run = startOwn("leaving", R"({
      "objects": [
        {"name": "Main Camera", "position": [0, 0, -10], "components": [
          {"type": "Camera", "orthographicSize": 6, "backgroundColor": [0.1, 0.1, 0.15, 1]}]},
        {"name": "coin", "tag": "coin", "position": [-2.5, 3, 0], "components": [
          {"type": "SphereCollider", "radius": 0.4, "isTrigger": true}]},
        {"name": "door", "tag": "door", "position": [2.5, 3, 0], "components": [
          {"type": "BoxCollider", "size": [1.2, 1.2, 1], "isTrigger": true}]},
        {"name": "bubble", "tag": "bubble", "position": [-2.5, -3, 0], "components": [
          {"type": "SphereCollider", "radius": 0.5, "isTrigger": true}]},
        {"name": "dart", "tag": "dart", "position": [2.5, -3, 0], "components": [
          {"type": "BoxCollider", "size": [1, 0.4, 0.4]}]}
      ]
    })");
    run.runUntil(0.1);
    draw();
    const char* names[] = {"coin", "door", "bubble", "dart"};
    std::vector<SDL_Point> places;
    for (const char* name : names) {
        places.push_back(screenOf(find(name)->transform().position()));
        find(name)->setActive(false);
    }
    auto changed = [&](const platform::SoftwareCanvas& c, SDL_Point at, int reach) {
        const int x0 = std::max(0, at.x - reach), x1 = std::min(540, at.x + reach);
        return inked(c, {static_cast<float>(x0), static_cast<float>(at.y - reach), static_cast<float>(x1 - x0),
                         static_cast<float>(2 * reach)});
    };
    for (int i = 0; i < 6; ++i) run.frame();
    const platform::SoftwareCanvas& popping = draw();
    std::vector<int> during;
    for (const SDL_Point& p : places) during.push_back(changed(popping, p, 100));
    // Half a second on, the coin's number is above where its sparks reach.
    for (int i = 0; i < 24; ++i) run.frame();
    const SDL_Point coin = places[0];
    const int risen = inked(draw(), {static_cast<float>(coin.x - 25), static_cast<float>(coin.y - 105), 50, 33});
    for (int i = 0; i < 60; ++i) run.frame();
    const platform::SoftwareCanvas& after = draw();
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_GT(during[i], 150) << "nothing plays where it left";
        // A drifting mote of the backdrop or two may be there.
        EXPECT_LT(changed(after, places[i], 100), 60) << "something is left behind";
    }
    EXPECT_GT(risen, 20) << "no +1 above the coin";
}

// The finish's stars arrive one after another, each drawn from its turn on,
// an unearned one too (grey, not missing).
TEST_F(RenderTest, TheFinishsStarsArriveOneByOne) {
    app::HeadlessRun& run = start("game", "game_finish.txt");
    run.runUntil(12);
    auto shown = [&](const char* name) {
        platform::GameObject* o = find(name);
        return o && rectOf(name).w > 0;
    };
    while (!(shown("star1") && shown("star2") && shown("star3")) && run.frames() < 16 * 60) run.frame();
    ASSERT_TRUE(shown("star3")) << "no finish panel";
    const std::int64_t first = run.frames();
    auto centre = [&](const platform::SoftwareCanvas& c, const char* name) {
        const platform::ScreenRect r = rectOf(name);
        return c.pixel(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
    };
    auto at = [&](std::int64_t frame) {
        while (run.frames() < first + frame) run.frame();
        const platform::SoftwareCanvas& c = draw();
        return std::array<Rgb, 3>{centre(c, "star1"), centre(c, "star2"), centre(c, "star3")};
    };
    const auto early = at(8), middle = at(26), late = at(90);
    EXPECT_TRUE(near(late[0], expected(app::gameTheme().litStar), 4)) << "the earned star";
    for (int s : {1, 2}) EXPECT_TRUE(near(late[s], expected({0.35f, 0.35f, 0.4f, 1}), 4)) << "an unearned star, grey";
    EXPECT_TRUE(near(early[0], late[0], 12)) << "the first star is there at once";
    EXPECT_FALSE(near(early[1], late[1], 12)) << "the second star comes later";
    EXPECT_TRUE(near(middle[1], late[1], 12)) << "and is there a third of a second on";
    EXPECT_FALSE(near(middle[2], late[2], 12)) << "the third comes after it";
}

// A dialog's panel is opaque: the box moved under it does not show through.
TEST_F(RenderTest, TheReviveDialogsPanelHidesWhatIsUnderIt) {
    app::HeadlessRun& run = start("game", "game_revive_then_game_over.txt");
    run.runUntil(4.6);
    ASSERT_TRUE(active("revivedialog"));
    const platform::ScreenRect r = rectOf("revivedialog");
    const SDL_Point spot{static_cast<int>(r.x + 20), static_cast<int>(r.y + r.h / 2)};
    platform::GameObject* cam = find("Main Camera");
    const float ppu = platform::kScreenHeight / 2 / cam->getComponent<platform::Camera>()->orthographicSize;
    const platform::Vec3 eye = cam->transform().position();
    find("playerbody")
        ->transform()
        .setPosition({eye.x + (static_cast<float>(spot.x) - platform::kScreenWidth / 2) / ppu,
                      eye.y - (static_cast<float>(spot.y) - platform::kScreenHeight / 2) / ppu, 0});
    ASSERT_EQ(screenOf(find("playerbody")->transform().position()).x, spot.x);
    const Color panel = find("revivedialog")->getComponent<platform::Image>()->color;
    EXPECT_TRUE(near(at(spot), expected(panel), 2));
    find("revivedialog")->getComponent<platform::Image>()->setEnabled(false);
    EXPECT_TRUE(near(at(spot), expected(avatarStyle().fill), 70)) << "the box is there";
}
