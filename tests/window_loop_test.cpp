// The window's loop on SDL's dummy video driver (no display, no vsync): how
// many frames it presents, the times it writes, how it steps, and that
// drawing between steps leaves the simulation exactly as stepping alone does.
#include "app/window_loop.h"
#include "support/test_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FramePacer;

class WindowLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
    app::RunOptions options(const std::string& scene, const std::string& data) {
        app::RunOptions o;
        o.scene = scene;
        o.dataDir = (dir_ / data).string();
        o.sceneDir = VELNOR_SCENE_DIR;
        o.clock = "2026-12-23 10:00:00";
        o.log = &log_;
        return o;
    }
    static std::unique_ptr<app::WindowLoop> open(const app::RunOptions& o) {
        int code = 0;
        auto loop = app::WindowLoop::open(o, app::WindowSettings{}, code);
        EXPECT_TRUE(loop) << "code " << code;
        return loop;
    }

    testsupport::TestFolder folder_{"velnor-window"};
    const fs::path dir_ = folder_.path();
    app::NullLog log_;
};

// Every live object's world position, by its path of names.
std::map<std::string, platform::Vec3> positions(platform::World& world) {
    std::map<std::string, platform::Vec3> out;
    world.forEachActiveObject([&](platform::GameObject& o) {
        std::string path = o.name();
        for (const platform::GameObject* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
        out[path + "#" + std::to_string(o.id().index)] = o.transform().position();
    });
    return out;
}

TEST_F(WindowLoopTest, QuitsAfterTheGivenPresentsAndWritesTheirTimes) {
    const struct {
        const char* pacing;
        FramePacer::Mode mode;
    } cases[] = {{"locked", FramePacer::Mode::Locked},
                 {"blended", FramePacer::Mode::Blended},
                 {"auto", FramePacer::Mode::Blended}};  // the dummy driver has no vsync
    for (const auto& c : cases) {
        app::RunOptions o = options("start", std::string("data-") + c.pacing);
        o.pacing = c.pacing;
        o.frameLimit = 12;
        o.frameTimesFile = (dir_ / (std::string(c.pacing) + ".txt")).string();
        auto loop = open(o);
        ASSERT_TRUE(loop);
        EXPECT_EQ(loop->pacing(), c.mode) << c.pacing;
        int passes = 0;
        while (loop->runOnce()) ++passes;
        EXPECT_EQ(loop->finish(), 0);
        EXPECT_EQ(loop->presents(), 12) << c.pacing;
        EXPECT_EQ(passes, 12) << c.pacing;
        if (c.mode == FramePacer::Mode::Locked) {
            EXPECT_EQ(loop->frames(), 12) << "one step per present";
        }
        std::ifstream in(o.frameTimesFile);
        std::vector<double> times;
        for (double t; in >> t;) times.push_back(t);
        ASSERT_EQ(times.size(), 12u) << c.pacing;
        // Without vsync the loop keeps to 1/60 s by itself: it neither spins
        // nor waits twice. A frame after a late one (the sound opening, a
        // busy machine) comes sooner, on schedule, so single intervals vary:
        // the eleven between the twelve presents take about 11/60 s in all
        // (0.18 s; spinning takes a few ms, waiting twice 0.37 s), with room
        // for a first present up to 80 ms late.
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GT(times[i] - times[i - 1], 0.0) << c.pacing << " present " << i;
            EXPECT_LT(times[i] - times[i - 1], 0.5) << c.pacing << " present " << i;
        }
        const double span = times.back() - times.front();
        EXPECT_GT(span, 0.1) << c.pacing;
        EXPECT_LT(span, 0.34) << c.pacing;
    }
}

// Positions drawn between steps are put back before the next step: a window
// that drew every pass ends where a session that only stepped ends, bit for bit.
TEST_F(WindowLoopTest, DrawingBetweenStepsLeavesTheSimulationExact) {
    app::RunOptions o = options("level1", "window");
    o.pacing = "blended";
    o.frameLimit = 150;
    auto loop = open(o);
    ASSERT_TRUE(loop);
    while (loop->runOnce()) {}
    const std::int64_t steps = loop->frames();
    ASSERT_GT(steps, 60);
    const auto drawn = positions(loop->session().engine().world());

    std::string error;
    auto reference = app::Session::open(options("level1", "reference"), false, error);
    ASSERT_TRUE(reference) << error;
    ASSERT_TRUE(reference->engine().loadSceneNow("level1"));
    const auto start = positions(reference->engine().world());
    for (std::int64_t i = 0; i < steps; ++i) reference->frame(1.0 / 60);
    const auto stepped = positions(reference->engine().world());

    int moved = 0;
    for (const auto& [path, at] : stepped)
        if (auto it = start.find(path); it != start.end() && !(it->second == at)) ++moved;
    ASSERT_GT(moved, 0) << "something must move for the comparison to mean anything";
    ASSERT_EQ(drawn.size(), stepped.size());
    for (const auto& [path, at] : stepped) {
        const auto it = drawn.find(path);
        ASSERT_NE(it, drawn.end()) << path;
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): three floats, no padding; the bits are the point
        EXPECT_EQ(std::memcmp(&it->second, &at, sizeof at), 0)
            << path << ": " << it->second.x << "," << it->second.y << " against " << at.x << "," << at.y;
    }
    loop->finish();
}

}  // namespace
