// Frame time, time scale and fixed physics steps.
#include "support/engine_fixture.h"

#include <cmath>
#include <limits>

namespace enginetest {
namespace {

class Timing : public EngineFixture {};

// Thirty frames at 1/60 s make 0.5 s on both clocks. During the pause the scaled clock is compared
// exactly, since adding zero must not let it drift, while frameCount goes on to 60.
TEST_F(Timing, ScaledTimeStopsAtTimeScaleZeroAndRealTimeRunsOn) {
    frames(30);
    const double scaledBefore = engine().time().time;
    const double realBefore = engine().time().realtimeSinceStartup;
    EXPECT_NEAR(scaledBefore, 0.5, 1e-6);
    engine().time().timeScale = 0;
    frames(30);
    const Time& t = engine().time();
    EXPECT_EQ(t.time, scaledBefore);
    EXPECT_EQ(t.deltaTime, 0.f);
    EXPECT_FLOAT_EQ(t.unscaledDeltaTime, 1.f / 60);
    EXPECT_NEAR(t.realtimeSinceStartup - realBefore, 0.5, 1e-6);
    EXPECT_EQ(t.frameCount, 60u);

    // Half speed turns a 1/60 s frame into 1/120 s of game time, counted from where the clock
    // stood before the pause.
    engine().time().timeScale = 0.5f;
    frames(1);
    EXPECT_FLOAT_EQ(engine().time().deltaTime, 1.f / 120);
    EXPECT_NEAR(engine().time().time - scaledBefore, 1.0 / 120, 1e-9);
}

// A time scale comes from data; whatever it holds, the clocks stay finite and
// never run backwards (a huge one once overflowed the game clock).
TEST_F(Timing, AnyTimeScaleAddsBoundedGameTime) {
    const float scales[] = {3e38f, std::numeric_limits<float>::infinity(), std::nanf(""), -2.f};
    // The scales run one after another in the same engine, so the starting time is read anew for
    // each. A clock spoiled by one value would also fail the checks of the next.
    for (const float scale : scales) {
        engine().time().timeScale = scale;
        const double before = engine().time().time;
        frames(3);
        const Time& t = engine().time();
        EXPECT_TRUE(std::isfinite(t.time)) << scale;
        EXPECT_GE(t.time, before) << scale;
        EXPECT_LE(t.time - before, 3 * kMaxScaledFrameSeconds + 1e-6) << scale;
        EXPECT_TRUE(std::isfinite(t.deltaTime)) << scale;
    }
}

// 1e12 s would be 1e21 ns, more than a signed 64-bit integer holds, so it meets the same limit as
// 1e300. The negative limit is the exact mirror of the positive one. The last check rules out a
// wrapped or zero result, with which the equalities could still hold.
TEST(SecondsToNs, SaturatesAndReadsNanAsZero) {
    EXPECT_EQ(secondsToNs(0.02), 20'000'000);
    EXPECT_EQ(secondsToNs(std::nan("")), 0);
    EXPECT_EQ(secondsToNs(1e300), secondsToNs(1e12));
    EXPECT_EQ(secondsToNs(-1e300), -secondsToNs(1e12));
    EXPECT_GT(secondsToNs(1e12), 0);
}

TEST_F(Timing, SmoothDeltaTimeEasesDownToExactlyZeroAfterAPause) {
    frames(20);
    EXPECT_FLOAT_EQ(engine().time().smoothDeltaTime, 1.f / 60);
    engine().time().timeScale = 0;
    frames(1);
    const float firstPaused = engine().time().smoothDeltaTime;
    EXPECT_GT(firstPaused, 0.f) << "smoothed, not cut";
    EXPECT_LT(firstPaused, 1.f / 60);
    // Starts at 1 because one paused frame has already run. The loop tests for exact zero, so a
    // tiny rounding residue in the average would keep it going; the bound of 100 stops it then and
    // the check below fails.
    int framesToZero = 1;
    while (engine().time().smoothDeltaTime != 0.f && framesToZero < 100) {
        frames(1);
        ++framesToZero;
    }
    EXPECT_LE(framesToZero, 10);
    frames(20);
    EXPECT_EQ(engine().time().smoothDeltaTime, 0.f) << "and stays exactly zero";
}

// The average is taken over the frames seen so far: 0.02 and then 0.04 give 0.03. Counting frames
// that have not happened as zeros would make the early values too small.
TEST_F(Timing, SmoothDeltaTimeOfTheFirstFramesIsTheirMean) {
    frames(1, 0.02);
    EXPECT_FLOAT_EQ(engine().time().smoothDeltaTime, 0.02f);
    frames(1, 0.04);
    EXPECT_FLOAT_EQ(engine().time().smoothDeltaTime, 0.03f);
}

struct StepCase {
    const char* name;
    double frameSeconds;
    float timeScale;
    int frames;
    int steps;
};

class FixedSteps : public EngineFixture, public ::testing::WithParamInterface<StepCase> {};

// The number of steps is the scaled time divided by the 0.02 s step, rounded down: six frames at
// 60 are 0.1 s and give 5, five frames are 0.083 s and give 4. Over 600 frames the count must
// still be exactly 500, so rounding errors may not add up.
TEST_P(FixedSteps, CountIsExact) {
    const StepCase& c = GetParam();
    engine().time().timeScale = c.timeScale;
    frames(c.frames, c.frameSeconds);
    EXPECT_EQ(physics.count(PhysicsCall::Op::Step), c.steps);
    for (const auto& call : physics.calls) {
        if (call.op == PhysicsCall::Op::Step) {
            EXPECT_FLOAT_EQ(call.value.x, 0.02f) << "one fixed step length";
        }
    }
}

// At half speed ten frames of 0.02 s amount to 0.1 s, hence 5 steps. The one-second frame would
// need 50 steps and is cut off at 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedSteps,
    ::testing::Values(StepCase{"SixFramesAt60", kFrame60, 1, 6, 5}, StepCase{"FiveFramesAt60", kFrame60, 1, 5, 4},
                      StepCase{"OneSecondAt60", kFrame60, 1, 60, 50}, StepCase{"TenSecondsAt60", kFrame60, 1, 600, 500},
                      StepCase{"At50", 0.02, 1, 10, 10}, StepCase{"HalfSpeed", 0.02, 0.5f, 10, 5},
                      StepCase{"Paused", kFrame60, 0, 60, 0}, StepCase{"LongFrameIsCapped", 1.0, 1, 1, 8}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Timing, LongFrameDropsWhatItCouldNotStep) {
    frames(1, 1.0);
    ASSERT_EQ(physics.count(PhysicsCall::Op::Step), 8);
    // 0.015 s is less than one step, so a step here could come only from time left over from the
    // long frame. The next 0.015 s brings the total to 0.03 s and the ninth step.
    frames(1, 0.015);
    EXPECT_EQ(physics.count(PhysicsCall::Op::Step), 8) << "the stall's remainder is gone";
    frames(1, 0.015);
    EXPECT_EQ(physics.count(PhysicsCall::Op::Step), 9);
}

TEST(FixedStepperAlone, CarriesTheRemainderAndRefusesAZeroStep) {
    FixedStepper s;
    EXPECT_EQ(s.advance(0.015, 0.01), 1);
    EXPECT_EQ(s.advance(0.015, 0.01), 2) << "0.005 carried over";
    // A step length of zero would never use up the elapsed time, so the answer is no steps at all.
    EXPECT_EQ(s.advance(1.0, 0.0), 0);
    s.reset();
    EXPECT_EQ(s.advance(0.009, 0.01), 0);
    // The third argument caps the steps of one call. About 50 would fit; 3 are reported and the
    // rest is discarded, so the 0.005 passed next is not enough for a step.
    EXPECT_EQ(s.advance(0.5, 0.01, 3), 3);
    EXPECT_EQ(s.advance(0.005, 0.01), 0) << "a capped frame leaves nothing behind";
}

// The two frames differ in length, so an update that saw the previous frame's deltaTime would be
// caught.
TEST_F(Timing, UpdatesSeeTheTimesOfTheirOwnFrame) {
    std::vector<std::pair<std::uint64_t, float>> seen;
    spawn("r", [&](Recorder& self, std::string_view cb) {
        if (cb == "update") seen.emplace_back(self.engine().time().frameCount, self.engine().time().deltaTime);
    });
    frames(1, 0.01);
    frames(1, 0.03);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 1u);
    EXPECT_FLOAT_EQ(seen[0].second, 0.01f);
    EXPECT_EQ(seen[1].first, 2u);
    EXPECT_FLOAT_EQ(seen[1].second, 0.03f);
}

}  // namespace
}  // namespace enginetest
