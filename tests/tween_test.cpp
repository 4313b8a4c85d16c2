// Easing curves and scale tweens on objects of a real world.
#include "platform/core/tween.h"

#include "support/engine_fixture.h"

#include <cmath>
#include <limits>

namespace enginetest {
namespace {

// Checks the easing curves as plain functions of progress, then tweens that change the localScale
// of live objects. A scale test registers a tween under an object's id with scaleTo and moves time
// by hand through step, which gives update a scaled and a real delta; scaleTo's last argument
// picks which of the two the tween follows. Scales change in update, not in scaleTo, and running()
// shows whether finished, replaced or orphaned tweens were dropped.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

// Values worked out by hand from the published equations, not from our code.
TEST(TweenEase, MatchesTheEquationsAtKnownPoints) {
    // The bounce has four arcs, so each gets a point of its own. At 0.5 the second gives 7.5625 *
    // (0.5 - 1.5 / 2.75)^2 + 0.75 = 0.015625 + 0.75.
    const EaseCase cases[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::Linear, 0.7f, 0.7f},
        {Ease::EaseOutExpo, 0.5f, 1 - 1.f / 32},    // 1 - 2^-5
        {Ease::EaseOutExpo, 0.1f, 0.5f},            // 1 - 2^-1
        {Ease::EaseOutExpo, 0.3f, 0.875f},          // 1 - 2^-3
        {Ease::EaseOutBounce, 0.2f, 0.3025f},       // first arc: 7.5625 t^2
        {Ease::EaseOutBounce, 1 / 2.75f, 1.f},      // the first touch of the floor
        {Ease::EaseOutBounce, 0.5f, 0.765625f},     // second arc
        {Ease::EaseOutBounce, 0.8f, 0.94f},         // third arc
        {Ease::EaseOutBounce, 0.95f, 0.98453125f},  // last arc
    };
    for (const EaseCase& c : cases)
        EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, 2e-6f) << "ease " << int(c.ease) << " at " << c.t;
}

TEST(TweenEase, EndpointsAreExactAndInputsOutsideAreClamped) {
    for (Ease ease : {Ease::Linear, Ease::EaseOutExpo, Ease::EaseOutBounce}) {
        SCOPED_TRACE(int(ease));
        EXPECT_EQ(evaluateEase(ease, 0.f), 0.f);
        EXPECT_EQ(evaluateEase(ease, 1.f), 1.f);  // the bare expo formula gives 1 - 2^-10 here
        EXPECT_EQ(evaluateEase(ease, -0.5f), 0.f);
        EXPECT_EQ(evaluateEase(ease, 3.f), 1.f);
        // NaN compares false with everything, so a plain clamp would let it through; it must count
        // as the start.
        EXPECT_EQ(evaluateEase(ease, kNaN), 0.f);
    }
}

TEST(TweenEase, NamesAreTheOnesScenesUse) {
    EXPECT_EQ(easeByName("linear"), Ease::Linear);
    EXPECT_EQ(easeByName("easeOutExpo"), Ease::EaseOutExpo);
    EXPECT_EQ(easeByName("easeOutBounce"), Ease::EaseOutBounce);
    // A name must match in full: wrong case, a trailing space or an unknown curve gives nullopt,
    // not a fallback to Linear.
    for (const char* bad : {"", "EaseOutExpo", "easeoutbounce", "easeInExpo", "linear "})
        EXPECT_EQ(easeByName(bad), std::nullopt) << '"' << bad << '"';
}

class TweenScale : public EngineFixture {
protected:
    // Tests keep the returned reference while they create more objects, so they rely on the world
    // not moving existing ones.
    GameObject& box(const char* name, Vec3 scale) {
        GameObject& o = world().createObject(name);
        o.transform().localScale = scale;
        return o;
    }
    // A pause is a scaled delta of 0 beside a real one that still runs.
    void step(int n, float scaled, float real) {
        for (int i = 0; i < n; ++i) tweens.update(world(), scaled, real);
    }
    Tweens tweens;
};

TEST_F(TweenScale, RealTimeTweenPlaysWhileThePauseHoldsAScaledOne) {
    GameObject& popup = box("popup", {0.01f, 0.01f, 0.01f});
    GameObject& coin = box("coin", {1, 1, 1});
    tweens.scaleTo(world(), popup.id(), {1, 1, 1}, 0.5f, Ease::EaseOutExpo, true);
    tweens.scaleTo(world(), coin.id(), {2, 2, 2}, 0.5f, Ease::Linear, false);
    const float frame = 1.f / 60;

    // 15 / 60 s is half of the 0.5 s duration, so the scale is 0.01 + 0.99 * 0.96875, about 0.969.
    step(15, 0, frame);                                     // a quarter second of real time, none of game time
    const float expected = 0.01f + 0.99f * (1 - 1.f / 32);  // expo at one half
    EXPECT_NEAR(popup.transform().localScale.x, expected, 1e-4f);
    EXPECT_NEAR(popup.transform().localScale.y, expected, 1e-4f);
    EXPECT_NEAR(popup.transform().localScale.z, expected, 1e-4f);
    EXPECT_EQ(coin.transform().localScale, (Vec3{1, 1, 1})) << "scaled time did not move";

    step(14, 0, frame);
    EXPECT_LT(popup.transform().localScale.x, 1.f) << "29 frames are not yet half a second";
    EXPECT_EQ(tweens.running(), 2u);
    // Thirty float additions of 1/60 may not give exactly 0.5, yet the tween must end on this
    // frame and not one later.
    step(1, 0, frame);
    EXPECT_EQ(popup.transform().localScale, (Vec3{1, 1, 1})) << "the last frame lands exactly";
    EXPECT_EQ(tweens.running(), 1u);

    step(30, frame, 0);  // the pause ends: now only game time runs
    EXPECT_EQ(coin.transform().localScale, (Vec3{2, 2, 2}));
    EXPECT_EQ(tweens.running(), 0u);
}

TEST_F(TweenScale, OvershootingFrameStillLandsExactlyOnTheTarget) {
    GameObject& o = box("o", {0.3f, 0.7f, 1.1f});
    // With uneven numbers, start + (target - start) * 1 can round to a neighbour of the target, so
    // equality needs the last update to land on the target itself.
    const Vec3 target{1.37f, 0.11f, 2.9f};
    tweens.scaleTo(world(), o.id(), target, 0.5f, Ease::EaseOutBounce, false);
    // The first step reaches progress 0.6; the second makes 0.6 s of a 0.5 s tween.
    step(1, 0.3f, 0);
    EXPECT_NE(o.transform().localScale, target);
    step(1, 0.3f, 0);
    EXPECT_EQ(o.transform().localScale, target);
    EXPECT_EQ(tweens.running(), 0u);
}

TEST_F(TweenScale, NewTweenOnTheSameObjectReplacesTheRunningOneFromWhereItGot) {
    GameObject& a = box("a", {1, 1, 1});
    GameObject& b = box("b", {1, 1, 1});
    tweens.scaleTo(world(), a.id(), {2, 2, 2}, 1, Ease::Linear, false);
    tweens.scaleTo(world(), b.id(), {3, 3, 3}, 1, Ease::Linear, false);
    step(1, 0.5f, 0);
    EXPECT_FLOAT_EQ(a.transform().localScale.x, 1.5f);

    // The new tween brings its own clock and takes its start from the current 1.5, so half its
    // second gives 0.75.
    tweens.scaleTo(world(), a.id(), {0, 0, 0}, 1, Ease::Linear, true);
    EXPECT_EQ(tweens.running(), 2u) << "replaced, not added";
    // Scaled time stands still here, so b stays at 1 + 2 * 0.5 = 2.
    step(1, 0, 0.5f);  // the replacement runs on real time
    EXPECT_FLOAT_EQ(a.transform().localScale.x, 0.75f) << "from 1.5 towards 0";
    EXPECT_FLOAT_EQ(b.transform().localScale.x, 2.f) << "the other object's tween is its own";
    step(1, 0, 0.5f);
    EXPECT_EQ(a.transform().localScale, (Vec3{0, 0, 0}));
    EXPECT_EQ(tweens.running(), 1u);
}

TEST_F(TweenScale, DestroyedObjectDropsItsTweenEvenWhenItsSlotIsReused) {
    GameObject& doomed = box("doomed", {1, 1, 1});
    GameObject& keeper = box("keeper", {1, 1, 1});
    // Copied now, because the reference to doomed must not be used once the object is released.
    const ObjectId doomedId = doomed.id();
    tweens.scaleTo(world(), doomedId, {5, 5, 5}, 1, Ease::Linear, false);
    tweens.scaleTo(world(), keeper.id(), {3, 3, 3}, 1, Ease::Linear, false);
    world().destroy(doomed);
    frames(1);  // releases the destroyed object, freeing its slot

    GameObject& newcomer = box("newcomer", {1, 1, 1});
    ASSERT_EQ(newcomer.id().index, doomedId.index) << "the slot is reused: only the generation differs";
    step(1, 0.5f, 0);
    EXPECT_EQ(tweens.running(), 1u);
    EXPECT_EQ(newcomer.transform().localScale, (Vec3{1, 1, 1}));
    EXPECT_FLOAT_EQ(keeper.transform().localScale.x, 2.f);

    tweens.scaleTo(world(), doomedId, {5, 5, 5}, 1, Ease::Linear, false);
    EXPECT_EQ(tweens.running(), 1u) << "a stale handle starts nothing";
}

TEST_F(TweenScale, NoDurationSnapsAtTheNextUpdateNotBefore) {
    // With no duration and no elapsed time, progress would be 0 / 0, a NaN that eases to 0 and
    // never finishes, so these durations need a case of their own.
    for (float seconds : {0.f, -1.f, kNaN}) {
        SCOPED_TRACE(seconds);
        GameObject& o = box("o", {1, 1, 1});
        tweens.scaleTo(world(), o.id(), {4, 5, 6}, seconds, Ease::EaseOutExpo, false);
        EXPECT_EQ(o.transform().localScale, (Vec3{1, 1, 1}));
        step(1, 0, 0);  // even in a frame where no time passes
        EXPECT_EQ(o.transform().localScale, (Vec3{4, 5, 6}));
        EXPECT_EQ(tweens.running(), 0u);
    }
}

TEST_F(TweenScale, BadDeltasCountAsNoTime) {
    GameObject& o = box("o", {1, 1, 1});
    tweens.scaleTo(world(), o.id(), {2, 2, 2}, 1, Ease::Linear, false);
    // A NaN added to the elapsed time would stay there for good, and -5 would take five seconds to
    // make up; reaching 1.25 after the next quarter second shows that neither left a trace.
    step(1, kNaN, kNaN);
    step(1, -5, -5);
    EXPECT_EQ(o.transform().localScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(tweens.running(), 1u);
    step(1, 0.25f, 0);
    EXPECT_FLOAT_EQ(o.transform().localScale.x, 1.25f);
}

}  // namespace
}  // namespace enginetest
