// The cover that hides a scene change: when it loads, how it moves, and what
// a second request does.
#include "platform/core/scene_fade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace platform {
namespace {

// The cover takes half a second at speed 1, which is 30 of these frames, and uncovering takes
// another 30. The frame numbers below all follow from that.
constexpr float kFrame = 1.f / 60;
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

// What a run of 60 fps frames gave back.
struct FadeRun {
    std::vector<std::string> loads;
    std::vector<int> loadFrames;  // 1-based frame of each load
    std::vector<float> alphas;    // after each frame
    // Stays -1 when the fade is still active after the last frame of the run.
    int framesUntilIdle = -1;
};

// Goes on updating after a load and after the fade is idle, so a second, unwanted load would be
// recorded too. Frames count from 1 but alphas from 0: the alpha after frame n is alphas[n - 1].
FadeRun runFrames(SceneFade& fade, int frames) {
    FadeRun run;
    for (int i = 1; i <= frames; ++i) {
        // update() hands the scene's name back on the frame it is due and loads nothing itself, so
        // a caller that drops the result loses the load.
        if (auto scene = fade.update(kFrame)) {
            run.loads.push_back(*scene);
            run.loadFrames.push_back(i);
        }
        run.alphas.push_back(fade.alpha());
        // Keeps the first idle frame, since the frames after it are idle as well.
        if (!fade.active() && run.framesUntilIdle < 0) run.framesUntilIdle = i;
    }
    return run;
}

TEST(SceneFade, LoadsTheSceneOnceOnTheFrameTheCoverCompletesThenUncovers) {
    SceneFade fade;
    EXPECT_FALSE(fade.active());
    EXPECT_EQ(fade.alpha(), 0.f);
    EXPECT_EQ(fade.update(kFrame), std::nullopt) << "nothing to do before a start";

    fade.start("level2", kWhite, 1);
    EXPECT_TRUE(fade.active());
    const FadeRun run = runFrames(fade, 90);

    ASSERT_EQ(run.loads, std::vector<std::string>{"level2"});
    EXPECT_EQ(run.loadFrames[0], 30) << "half a second of real time";
    EXPECT_EQ(run.alphas[29], 1.f) << "fully covered on the load frame";
    EXPECT_LT(run.alphas[28], 1.f);
    // alphas[14] is frame 15, where 15 / 30 of the cover is done. alphas[44] is frame 45, 15
    // frames into uncovering, so 1 - 15 / 30 gives the same half. The tolerance takes up the
    // rounding of the summed frame times.
    EXPECT_NEAR(run.alphas[14], 0.5f, 1e-4f);
    EXPECT_NEAR(run.alphas[44], 0.5f, 1e-4f);
    for (int i = 1; i < 30; ++i) EXPECT_GT(run.alphas[i], run.alphas[i - 1]) << "rising at frame " << i + 1;
    for (int i = 30; i < 60; ++i) EXPECT_LT(run.alphas[i], run.alphas[i - 1]) << "falling at frame " << i + 1;
    EXPECT_EQ(run.framesUntilIdle, 60);
    EXPECT_EQ(run.alphas.back(), 0.f);
    EXPECT_EQ(fade.color(), kWhite);
}

// At a usable speed the load falls on frame 30 / speed and the end on twice that: speed 2 gives 15
// and 30, speed 0.5 gives 60 and 120.
struct SpeedCase {
    const char* name;
    float speed;
    int coverFrames;  // frame of the load
    int totalFrames;  // frame it is clear again
};

class SceneFadeSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SceneFadeSpeed, ScalesBothHalves) {
    const SpeedCase& c = GetParam();
    SceneFade fade;
    fade.start("next", kBlack, c.speed);
    const FadeRun run = runFrames(fade, 200);
    ASSERT_EQ(run.loadFrames.size(), 1u);
    EXPECT_EQ(run.loadFrames[0], c.coverFrames);
    EXPECT_EQ(run.framesUntilIdle, c.totalFrames);
}

// Zero, negative, NaN and infinite speeds all run as speed 1. Taken as they are, zero would never
// finish the cover and a negative speed would move it backwards.
INSTANTIATE_TEST_SUITE_P(SceneFade, SceneFadeSpeed,
                         ::testing::Values(SpeedCase{"Normal", 1, 30, 60}, SpeedCase{"Double", 2, 15, 30},
                                           SpeedCase{"Half", 0.5f, 60, 120}, SpeedCase{"Zero", 0, 30, 60},
                                           SpeedCase{"Negative", -3, 30, 60},
                                           SpeedCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 30, 60},
                                           SpeedCase{"Infinite", std::numeric_limits<float>::infinity(), 30, 60}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SceneFade, SecondStartWhileCoveringRetargetsTheSameCover) {
    SceneFade fade;
    fade.start("shop", kBlack, 1);
    const FadeRun first = runFrames(fade, 10);
    const float before = fade.alpha();
    ASSERT_GT(before, 0.f);

    // The first scene has not been handed out yet, so the new name simply replaces it. The colour
    // changes at once, while the alpha waits for the next update.
    fade.start("map", kWhite, 1);
    EXPECT_EQ(fade.alpha(), before) << "the cover goes on from where it is";
    EXPECT_EQ(fade.color(), kWhite);
    const FadeRun rest = runFrames(fade, 100);
    EXPECT_TRUE(first.loads.empty());
    ASSERT_EQ(rest.loads, std::vector<std::string>{"map"}) << "one load, the latest scene";
    // Ten frames were already covered, so the load comes after the remaining 20.
    EXPECT_EQ(10 + rest.loadFrames[0], 30) << "the retarget does not restart the clock";
}

TEST(SceneFade, SecondStartWhileCoveringTakesTheNewSpeed) {
    SceneFade fade;
    fade.start("a", kBlack, 1);
    runFrames(fade, 10);  // a third of the cover
    fade.start("b", kBlack, 2);
    const FadeRun rest = runFrames(fade, 100);
    ASSERT_EQ(rest.loadFrames.size(), 1u);
    // 10 of 30 frames are done. The 20 left take 20 / 2 = 10 at the new speed, which applies to
    // the rest of the cover and not to the part behind it.
    EXPECT_EQ(rest.loadFrames[0], 10) << "two thirds left, at twice the pace";
}

TEST(SceneFade, StartWhileUncoveringCoversAgainFromTheCurrentAlpha) {
    SceneFade fade;
    fade.start("first", kBlack, 1);
    const FadeRun loaded = runFrames(fade, 40);  // loaded at 30, ten frames into uncovering
    ASSERT_EQ(loaded.loads, std::vector<std::string>{"first"});
    const float before = fade.alpha();
    ASSERT_LT(before, 1.f);

    // Ten frames of uncovering have brought the alpha down to 1 - 10 / 30, about 0.67. The first
    // scene was already handed out, so this start brings a second load instead of replacing the
    // first.
    fade.start("second", kBlack, 1);
    const FadeRun next = runFrames(fade, 100);
    EXPECT_GT(next.alphas[0], before) << "rising again, without a jump to clear";
    ASSERT_EQ(next.loads, std::vector<std::string>{"second"});
    EXPECT_EQ(next.loadFrames[0], 10) << "only the ten frames uncovered need covering again";
}

TEST(SceneFade, BadDeltasAdvanceNothing) {
    SceneFade fade;
    fade.start("x", kBlack, 1);
    // A NaN added to the elapsed time would stay there and the cover would never complete, so the
    // good delta at the end also proves that the state was left intact.
    EXPECT_EQ(fade.update(-1), std::nullopt);
    EXPECT_EQ(fade.update(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(fade.alpha(), 0.f);
    EXPECT_TRUE(fade.active());
    EXPECT_EQ(fade.update(10.f), std::optional<std::string>("x")) << "a long frame covers at once";
}

}  // namespace
}  // namespace platform
