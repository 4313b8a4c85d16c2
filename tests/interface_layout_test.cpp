// Every interface element of every shipped scene, shown or not yet shown,
// lies inside the portrait frame as the window letterboxes it: texts,
// buttons, sliders and panels keep a safe margin from the frame's edges;
// only full-width backdrops reach them. A dialog that can open in several
// places is checked in each.
#include "gameplay/level_table.h"
#include "platform/core/ui_components.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "progress/scene_buttons.h"
#include "support/headless_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::GameObject;
using platform::ScreenRect;

constexpr float kSafeMargin = 12;  // logical pixels

struct Window {
    int w, h;
};
const Window kWindows[] = {{540, 960}, {1280, 720}, {720, 1600}, {405, 720}};

const char* const kScenes[] = {"start",  "login",  "levelselect", "thanks", "hide",   "game",   "level1", "level2",
                               "level3", "level4", "level5",      "level6", "level7", "level8", "level9"};

// Where the window shows the logical frame: SDL's own letterbox for the
// logical size the window sets, in window pixels.
struct Letterbox {
    float x, y, scale;
};

Letterbox letterboxOf(Window win) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, win.w, win.h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    Letterbox box{0, 0, 0};
    if (r && SDL_RenderSetLogicalSize(r, static_cast<int>(platform::kScreenWidth),
                                      static_cast<int>(platform::kScreenHeight)) == 0) {
        SDL_Rect view;
        float sx = 0, sy = 0;
        SDL_RenderGetViewport(r, &view);
        SDL_RenderGetScale(r, &sx, &sy);
        box = {static_cast<float>(view.x) * sx, static_cast<float>(view.y) * sy, sx};
    }
    if (r) SDL_DestroyRenderer(r);
    if (surface) SDL_FreeSurface(surface);
    return box;
}

bool backdrop(const GameObject& o, const ScreenRect& r) {
    return !o.getComponent<platform::Text>() && !o.getComponent<platform::Button>() &&
           !o.getComponent<platform::Slider>() && r.w >= platform::kScreenWidth;
}

class Layout : public enginetest::HeadlessScriptTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Every element below `o` (inactive ones too), as "path: problem".
    void check(GameObject& o, Letterbox box, std::vector<std::string>& out) {
        if (const auto* keep = o.getComponent<platform::ClearOfPointer>()) {
            auto* rect = o.getComponent<platform::RectTransform>();
            const float x = rect->x, y = rect->y;
            for (const platform::Vec3 place : keep->places) {
                rect->x = place.x;
                rect->y = place.y;
                checkHere(o, box, out);
            }
            rect->x = x;
            rect->y = y;
        } else {
            checkHere(o, box, out);
        }
    }
    void checkHere(GameObject& o, Letterbox box, std::vector<std::string>& out) {
        if (const auto* rect = o.getComponent<platform::RectTransform>(); rect && o.parent()) {
            const ScreenRect r = rect->screenRect();
            const float m = backdrop(o, r) ? 0 : kSafeMargin;
            // The frame and the element in window pixels.
            const float fx = box.x, fy = box.y, fw = platform::kScreenWidth * box.scale,
                        fh = platform::kScreenHeight * box.scale;
            const float x0 = box.x + r.x * box.scale, y0 = box.y + r.y * box.scale;
            const float x1 = x0 + r.w * box.scale, y1 = y0 + r.h * box.scale;
            const float e = m * box.scale - 1e-3f;
            if (x0 < fx + e || y0 < fy + e || x1 > fx + fw - e || y1 > fy + fh - e)
                out.push_back(o.path() + " at " + std::to_string(r.x) + ", " + std::to_string(r.y) + " size " +
                              std::to_string(r.w) + " x " + std::to_string(r.h));
        }
        for (const platform::ObjectId child : o.children())
            if (GameObject* c = run_->engine().world().object(child)) check(*c, box, out);
    }
};

TEST_P(Layout, EveryElementLiesInsideTheFrameWithSafeMarginsAtAnyWindowSize) {
    app::RunOptions o = options(GetParam(), "");
    app::HeadlessRun& run = open(o);
    run.runUntil(1.0 / 60);
    for (const Window win : kWindows) {
        const Letterbox box = letterboxOf(win);
        ASSERT_GT(box.scale, 0) << win.w << " x " << win.h;
        std::vector<std::string> out;
        for (const platform::ObjectId root : run.engine().world().roots())
            if (GameObject* g = run.engine().world().object(root)) check(*g, box, out);
        std::string all;
        for (const auto& line : out) all += "\n  " + line;
        EXPECT_TRUE(out.empty()) << GetParam() << " in a " << win.w << " x " << win.h << " window:" << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Layout, ::testing::ValuesIn(kScenes),
                         [](const auto& p) { return std::string(p.param); });

class PlayScene : public Layout {};

// One next button, in the result row under either outcome, and the finish
// panel's stars each saying what they ask, as the level table grades them.
TEST_P(PlayScene, HasOneNextButtonAndStarsThatSayWhatTheyAsk) {
    const gameplay::LevelRule* rule = gameplay::levelRuleFor(GetParam());
    ASSERT_NE(rule, nullptr);
    app::HeadlessRun& run = open(options(GetParam(), ""));
    run.runUntil(1.0 / 60);
    auto& world = run.engine().world();
    int nexts = 0;
    std::string where;
    const auto visit = [&](auto& self, GameObject& o) -> void {
        if (auto* b = o.getComponent<progress::ChangeSceneButtonEvent>(); b && b->targetSceneName == rule->next) {
            ++nexts;
            where = o.path();
        }
        for (const platform::ObjectId child : o.children())
            if (GameObject* c = world.object(child)) self(self, *c);
    };
    for (const platform::ObjectId root : world.roots())
        if (GameObject* g = world.object(root)) visit(visit, *g);
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(where, "Canvas/resultbuttons/next1");

    const auto ask = [&](int star) {
        GameObject* o = world.findByPath("Canvas/gametaskpanel/ask" + std::to_string(star));
        return o ? o->getComponent<platform::Text>()->text : std::string("(none)");
    };
    EXPECT_EQ(ask(1), "Finish");
    int star = 2;
    for (const gameplay::Task& task : {rule->task2, rule->task3}) {
        const std::string label = ask(star++);
        if (task.counter == gameplay::Counter::None) {
            EXPECT_EQ(label, "-") << "a star no task earns";
        } else if (task.counter == gameplay::Counter::DartHitsLeft && task.compare == gameplay::Compare::Exactly) {
            EXPECT_EQ(label, "No dart hit");
        } else {
            EXPECT_NE(label.find(std::to_string(task.threshold)), std::string::npos) << label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlayScene,
                         ::testing::Values("game", "level1", "level2", "level3", "level4", "level5", "level6", "level7",
                                           "level8", "level9"),
                         [](const auto& p) { return std::string(p.param); });

// The channel-gated button of level select never flashes up on a channel
// that does not have it, and shows on the one that does once checked.
TEST_F(Layout, TheGatedButtonShowsOnlyWhenItsCheckShowsIt) {
    for (const char* channel : {"desktop", "2031405701"}) {
        app::RunOptions o = options("levelselect", "");
        o.dataDir = (dir_ / channel).string();
        {  // the channel id that the SDK reported in an earlier run
            platform::MemoryLog log;
            std::filesystem::create_directories(o.dataDir);
            platform::SettingsStore saved(platform::openSqliteStore(o.dataDir + "/settings.db", log));
            saved.setString("channelId", channel);
            saved.flush();
        }
        app::HeadlessRun& run = open(o);
        const bool has = std::string(channel) == "2031405701";
        int shownFrom = -1;
        for (int f = 1; f <= 60; ++f) {
            run.runUntil(f / 60.0);
            const bool shown = find("moregames") != nullptr;
            if (shown && shownFrom < 0) shownFrom = f;
            if (!shown && shownFrom >= 0) ADD_FAILURE() << channel << ": hidden again at frame " << f;
        }
        EXPECT_EQ(shownFrom >= 0, has) << channel << ": shown from frame " << shownFrom;
        if (has) {
            EXPECT_GE(shownFrom, 30) << "not before its check";
        }
        run_.reset();
    }
}

}  // namespace
