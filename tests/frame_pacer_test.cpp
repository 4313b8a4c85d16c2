// The window's pacing: steps owed by real time, the drawn fraction between
// steps, and how long a pass waits after its present.
#include "platform/core/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using platform::FramePacer;
constexpr std::int64_t kMs = 1'000'000;

// Takes every owed step of a pass; how many.
int takeAll(FramePacer& pacer) {
    int steps = 0;
    for (; pacer.due(); ++steps) pacer.take();
    return steps;
}

// At display rates other than 60 Hz each pass still shows a new picture
// (a step, or a later fraction of one), and over a long run the steps match
// real time exactly: the old loop's frames repeated a state when passes
// outran steps.
TEST(FramePacerBlended, EveryPassShowsANewPictureAndStepsKeepToRealTime) {
    const struct {
        const char* name;
        std::int64_t intervalNs;
    } rates[] = {{"63 Hz", 15'835'000}, {"75 Hz", 13'333'333}, {"144 Hz", 6'944'444}, {"59.9 Hz", 16'694'490}};
    for (const auto& rate : rates) {
        FramePacer pacer(FramePacer::Mode::Blended);
        std::int64_t now = 5 * kMs, steps = 0;
        pacer.beginPass(now, true);
        steps += takeAll(pacer);
        std::pair<std::int64_t, double> shown{steps, pacer.blend()};
        const int passes = 3000;
        for (int i = 0; i < passes; ++i) {
            // A little jitter either way, as a real loop has.
            now += rate.intervalNs + (i % 3 - 1) * 200'000;
            pacer.beginPass(now, true);
            steps += takeAll(pacer);
            const std::pair<std::int64_t, double> picture{steps, pacer.blend()};
            EXPECT_NE(picture, shown) << rate.name << " pass " << i;
            EXPECT_GE(picture.second, 0) << rate.name;
            EXPECT_LT(picture.second, 1) << rate.name;
            shown = picture;
        }
        const std::int64_t elapsed = now - 5 * kMs;
        EXPECT_EQ(steps, elapsed * 60 / FramePacer::kSecondNs) << rate.name;
        EXPECT_NEAR(pacer.blend(), static_cast<double>(elapsed * 60 % FramePacer::kSecondNs) / 1e9, 1e-9) << rate.name;
    }
}

TEST(FramePacerBlended, StallsSlowTheGameAndPausesOweNothing) {
    FramePacer pacer(FramePacer::Mode::Blended);
    pacer.beginPass(0, true);
    EXPECT_EQ(takeAll(pacer), 0) << "the first pass has no time before it";
    pacer.beginPass(8 * kMs, true);  // half a step
    EXPECT_EQ(takeAll(pacer), 0);
    EXPECT_NEAR(pacer.blend(), 0.48, 1e-9);
    // Five seconds frozen: at most kMaxOwedSteps, whatever the stall.
    pacer.beginPass(5008 * kMs, true);
    EXPECT_EQ(takeAll(pacer), FramePacer::kMaxOwedSteps);
    // Paused for a second: nothing owed, and the half step stays as it was.
    pacer.beginPass(5016 * kMs, true);
    const double before = pacer.blend();
    pacer.beginPass(6016 * kMs, false);
    EXPECT_EQ(takeAll(pacer), 0);
    EXPECT_EQ(pacer.blend(), before);
    // Owed steps left untaken (a held run) draw the state as it is.
    pacer.beginPass(6066 * kMs, true);
    EXPECT_TRUE(pacer.due());
    EXPECT_EQ(pacer.blend(), 1);
}

TEST(FramePacerLocked, OneStepPerPresentAtAnyIntervalAndNoneWhilePaused) {
    FramePacer pacer(FramePacer::Mode::Locked);
    std::int64_t now = 0;
    for (const std::int64_t interval : {16 * kMs, 1 * kMs, 40 * kMs, 0 * kMs, 17 * kMs}) {
        now += interval;
        pacer.beginPass(now, true);
        EXPECT_EQ(takeAll(pacer), 1) << interval;
        EXPECT_EQ(pacer.blend(), 1);
    }
    pacer.beginPass(now + 16 * kMs, false);
    EXPECT_EQ(takeAll(pacer), 0);
}

// One pass from `now` (just after the last wait): `work` ns of events, steps
// and drawing, then a present of `present` ns; the wait the pacer asks for,
// with `now` moved to the end of the present.
std::int64_t pass(FramePacer& pacer, std::int64_t& now, std::int64_t work, std::int64_t present) {
    pacer.beginPass(now, true);
    now += work + present;
    return pacer.waitAfterPresent(now);
}

// Where the display holds the passes the pass never waits too (it would miss
// the next refresh); where nothing holds them, passes keep to a schedule of
// 1/60 s that neither drifts nor runs passes back to back to catch up after
// a slow one.
TEST(FramePacerWait, TheDisplayPacesOrTheScheduleDoes) {
    FramePacer pacer(FramePacer::Mode::Blended);
    EXPECT_FALSE(pacer.displayPaces()) << "no pass seen yet";
    std::int64_t now = 0;
    // Presents held 13 ms; the first pass cannot tell yet and waits a period.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pass(pacer, now, 3 * kMs, 13 * kMs), i == 0 ? FramePacer::kPeriodNs : 0) << i;
    EXPECT_TRUE(pacer.displayPaces());
    // Quick passes among them are late frames catching up: still no waiting.
    const std::int64_t work = 2 * kMs, present = kMs / 4;
    for (int i = 1; i < FramePacer::kQuickPassesToWait; ++i) EXPECT_EQ(pass(pacer, now, work, present), 0) << i;
    // The display stopped pacing: from now on presents come 1/60 s apart.
    EXPECT_EQ(pass(pacer, now, work, present), FramePacer::kPeriodNs) << "the schedule starts here";
    EXPECT_FALSE(pacer.displayPaces());
    const std::int64_t first = now;
    now += FramePacer::kPeriodNs;
    for (int i = 1; i <= 600; ++i) {
        const std::int64_t wait = pass(pacer, now, work + (i % 2) * kMs, present);
        EXPECT_EQ(now + wait, first + (i + 1) * FramePacer::kPeriodNs) << i;
        now += wait;
    }
    // One slow pass is not a display that paces: no wait (it is late
    // already), and the schedule starts again from its end.
    EXPECT_EQ(pass(pacer, now, 40 * kMs, present), 0);
    EXPECT_FALSE(pacer.displayPaces());
    const std::int64_t anchor = now;
    const std::int64_t wait = pass(pacer, now, work, present);
    EXPECT_EQ(now + wait, anchor + FramePacer::kPeriodNs);
    // Minimised, nothing presented: the schedule too (vsync stops there).
    FramePacer hidden(FramePacer::Mode::Blended);
    EXPECT_EQ(hidden.waitWithoutPresent(0), FramePacer::kPeriodNs);
    EXPECT_EQ(hidden.waitWithoutPresent(FramePacer::kPeriodNs + kMs), FramePacer::kPeriodNs - kMs);
}

// Some drivers return from the present at once and hold the next frame's
// drawing until the display is ready: the pass is held all the same, and a
// wait of the pacer's own on top would make every frame two refreshes long.
TEST(FramePacerWait, APassHeldOutsideItsPresentIsPacedByTheDisplay) {
    FramePacer pacer(FramePacer::Mode::Blended);
    std::int64_t now = 0;
    for (int i = 0; i < 5 * FramePacer::kQuickPassesToWait; ++i) {
        EXPECT_EQ(pass(pacer, now, 15'500'000, 300'000), i == 0 ? FramePacer::kPeriodNs : 0) << i;
        if (i >= FramePacer::kHeldPassesToTrust) {
            EXPECT_TRUE(pacer.displayPaces()) << i;
        }
    }
}

}  // namespace
