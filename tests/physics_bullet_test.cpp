// The Bullet adapter against the PhysicsWorld rules the engine relies on:
// one step per step(), our own forces and drag, kinds and filtering, contact
// reports, ray casts, swept collision and determinism.
#include "platform/bullet/bullet_physics_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr float kStep = 0.02f;
constexpr float kG = 9.81f;
using Phase = ContactEvent::Phase;

BodyDesc box(BodyKind kind, Vec3 position, Vec3 half = {0.5f, 0.5f, 0.5f}) {
    BodyDesc d;
    d.kind = kind;
    d.shape.halfExtents = half;
    d.position = position;
    return d;
}

BodyDesc sphere(BodyKind kind, Vec3 position, float radius) {
    BodyDesc d;
    d.kind = kind;
    d.shape.kind = ShapeDesc::Kind::Sphere;
    d.shape.radius = radius;
    d.position = position;
    return d;
}

// Top face at y = 0.
BodyDesc floorDesc() { return box(BodyKind::Static, {0, -0.5f, 0}, {20, 0.5f, 20}); }

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

const char* name(Phase p) {
    switch (p) {
        case Phase::Begin: return "Begin";
        case Phase::Stay: return "Stay";
        case Phase::End: return "End";
    }
    return "?";
}

// The pair's event in the latest step, if any.
const ContactEvent* find(const PhysicsWorld& w, BodyId a, BodyId b) {
    const BodyId lo = std::min(a, b), hi = std::max(a, b);
    for (const auto& e : w.contacts()) {
        if (e.a == lo && e.b == hi) return &e;
    }
    return nullptr;
}

// Appends the pair's phase to a history with repeats collapsed, e.g.
// "Begin Stay End"; counts stays so a run's length can be checked.
struct PhaseLog {
    std::string text;
    int stays = 0;
    void record(const ContactEvent* e) {
        if (!e) return;
        if (e->phase == Phase::Stay) ++stays;
        const std::string word = name(e->phase);
        if (text.size() >= word.size() && text.ends_with(word)) return;
        text += text.empty() ? word : " " + word;
    }
};

// --- Stepping -------------------------------------------------------------

class BulletStepLength : public ::testing::TestWithParam<float> {};

// A library clock (sub-steps, accumulated time) would advance by its own fixed
// step, or not at all for short steps; the engine needs exactly its step.
TEST_P(BulletStepLength, EachStepAdvancesExactlyOneStepOfThatLength) {
    const float dt = GetParam();
    auto w = makeBulletPhysicsWorld();
    const BodyId falling = w->add(box(BodyKind::Dynamic, {0, 100, 0}));
    BodyDesc glideDesc = box(BodyKind::Dynamic, {0, 200, 0});
    glideDesc.useGravity = false;
    const BodyId glide = w->add(glideDesc);
    w->setVelocity(glide, {3, 0, 0});

    w->step(dt);
    // Semi-implicit Euler: velocity first, then position with the new velocity.
    EXPECT_NEAR(w->velocity(falling).y, -kG * dt, 1e-5f);
    EXPECT_NEAR(w->pose(falling).position.y, 100 - kG * dt * dt, 1e-4f);
    EXPECT_NEAR(w->pose(glide).position.x, 3 * dt, 1e-5f);

    for (int i = 1; i < 10; ++i) w->step(dt);
    EXPECT_NEAR(w->velocity(falling).y, -kG * dt * 10, 1e-4f);
    EXPECT_NEAR(w->pose(glide).position.x, 3 * dt * 10, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Lengths, BulletStepLength, ::testing::Values(0.005f, 0.01f, 0.02f, 1.f / 60.f, 0.1f, 0.5f));

// --- Forces, mass, gravity, drag ----------------------------------------------

TEST(BulletForces, ForcesBetweenStepsAreSummedAndActOverOneStep) {
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc d = box(BodyKind::Dynamic, {});
    d.mass = 2;
    const BodyId b = w->add(d);

    w->addForce(b, {10, 0, 0});
    w->addForce(b, {10, 0, 0});
    w->step(kStep);
    EXPECT_NEAR(w->velocity(b).x, 20.f / 2.f * kStep, 1e-5f);

    // Consumed by that step: no force, no further change.
    w->step(kStep);
    EXPECT_NEAR(w->velocity(b).x, 0.2f, 1e-5f);

    // A force added over several frames before a step is not lost either.
    w->addForce(b, {0, 0, 4});
    w->addForce(b, {0, 0, -1});
    w->addForce(b, {0, 2, 0});
    w->step(kStep);
    EXPECT_NEAR(w->velocity(b).x, 0.2f, 1e-5f);
    EXPECT_NEAR(w->velocity(b).y, 2.f / 2.f * kStep, 1e-5f);
    EXPECT_NEAR(w->velocity(b).z, 3.f / 2.f * kStep, 1e-5f);
}

TEST(BulletForces, SetMassChangesResponseToForceButNotToGravity) {
    auto w = makeBulletPhysicsWorld();
    const BodyId b = w->add(box(BodyKind::Dynamic, {0, 50, 0}));
    w->setMass(b, 4);
    w->addForce(b, {10, 0, 0});
    w->step(kStep);
    EXPECT_NEAR(w->velocity(b).x, 10.f / 4.f * kStep, 1e-5f);
    EXPECT_NEAR(w->velocity(b).y, -kG * kStep, 1e-5f);
}

// Bullet puts bodies resting for two seconds to sleep, and a sleeping body
// ignores forces.
TEST(BulletForces, BodyAtRestForLongStillAnswersForces) {
    auto w = makeBulletPhysicsWorld();
    w->add(floorDesc());
    const BodyId b = w->add(box(BodyKind::Dynamic, {0, 0.5f, 0}));
    for (int i = 0; i < 250; ++i) w->step(kStep);
    w->addForce(b, {0, 200, 0});
    w->step(kStep);
    w->step(kStep);
    EXPECT_GT(w->pose(b).position.y, 0.55f);
}

TEST(BulletForces, StaticAndKinematicBodiesIgnoreForcesAndGravity) {
    for (const BodyKind kind : {BodyKind::Static, BodyKind::Kinematic}) {
        SCOPED_TRACE(kind == BodyKind::Static ? "static" : "kinematic");
        auto w = makeBulletPhysicsWorld();
        const BodyId b = w->add(box(kind, {1, 2, 3}));
        for (int i = 0; i < 10; ++i) {
            w->addForce(b, {1000, 1000, 1000});
            w->step(kStep);
        }
        EXPECT_EQ(w->pose(b).position, (Vec3{1, 2, 3}));
        EXPECT_EQ(w->velocity(b), (Vec3{}));
    }
}

TEST(BulletGravity, PerBodyGravityFollowsTheWorldSetting) {
    auto w = makeBulletPhysicsWorld();
    const BodyId normal = w->add(box(BodyKind::Dynamic, {0, 50, 0}));
    BodyDesc floatingDesc = box(BodyKind::Dynamic, {5, 50, 0});
    floatingDesc.useGravity = false;
    const BodyId floating = w->add(floatingDesc);

    w->step(kStep);
    EXPECT_NEAR(w->velocity(normal).y, -kG * kStep, 1e-5f);
    EXPECT_EQ(w->velocity(floating), (Vec3{}));

    w->setGravity({0, -2, 0});
    w->step(kStep);
    EXPECT_NEAR(w->velocity(normal).y, -kG * kStep - 2 * kStep, 1e-5f);
    EXPECT_EQ(w->velocity(floating), (Vec3{}));

    // Turned on later, a body takes the world's current gravity, not the default.
    w->setUseGravity(floating, true);
    w->step(kStep);
    EXPECT_NEAR(w->velocity(floating).y, -2 * kStep, 1e-5f);

    // Turned off, it keeps its velocity.
    w->setUseGravity(normal, false);
    const float vy = w->velocity(normal).y;
    w->step(kStep);
    w->step(kStep);
    EXPECT_NEAR(w->velocity(normal).y, vy, 1e-6f);
}

TEST(BulletDrag, DragDividesVelocityEachStepBeforeForces) {
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc d = box(BodyKind::Dynamic, {});
    d.drag = 2;
    d.mass = 2;
    const BodyId b = w->add(d);
    EXPECT_EQ(w->drag(b), 2.f);
    w->setVelocity(b, {10, 0, -5});

    w->step(kStep);
    const float keep = 1.f / (1.f + 2.f * kStep);
    EXPECT_NEAR(w->velocity(b).x, 10 * keep, 1e-5f);
    EXPECT_NEAR(w->velocity(b).z, -5 * keep, 1e-5f);
    EXPECT_NEAR(w->pose(b).position.x, 10 * keep * kStep, 1e-6f);

    for (int i = 1; i < 25; ++i) w->step(kStep);
    EXPECT_NEAR(w->velocity(b).x, 10 * std::pow(keep, 25.f), 1e-4f);

    // Drag first, then the force: v / (1 + drag dt) + F / m dt.
    w->setDrag(b, 5);
    EXPECT_EQ(w->drag(b), 5.f);
    w->setVelocity(b, {10, 0, 0});
    w->addForce(b, {100, 0, 0});
    w->step(kStep);
    EXPECT_NEAR(w->velocity(b).x, 10.f / (1.f + 5.f * kStep) + 100.f / 2.f * kStep, 1e-4f);
}

// --- Frozen axes ----------------------------------------------------------

class BulletFrozenAxis : public ::testing::TestWithParam<int> {};

TEST_P(BulletFrozenAxis, FrozenPositionAxisIgnoresVelocityForcesAndGravity) {
    const int axis = GetParam();
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, -kG, 0});
    BodyDesc d = box(BodyKind::Dynamic, {1, 20, 3});
    d.freezePosition[axis] = true;
    const BodyId b = w->add(d);

    w->setVelocity(b, {1, 2, 3});
    const Vec3 v = w->velocity(b);
    const float set[3] = {1, 2, 3};
    const float got[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], i == axis ? 0.f : set[i]) << "component " << i;

    for (int i = 0; i < 20; ++i) {
        w->addForce(b, {5, 5, 5});
        w->step(kStep);
    }
    const Vec3 start{1, 20, 3};
    const Vec3 p = w->pose(b).position;
    const float before[3] = {start.x, start.y, start.z};
    const float after[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        if (i == axis) {
            EXPECT_EQ(after[i], before[i]) << "frozen component " << i;
        } else {
            EXPECT_GT(std::abs(after[i] - before[i]), 0.1f) << "free component " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, BulletFrozenAxis, ::testing::Values(0, 1, 2));

// A box dropped on its edge topples flat unless its rotation is frozen.
TEST(BulletFrozenRotation, FrozenRotationKeepsATiltedBoxFromToppling) {
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "free");
        auto w = makeBulletPhysicsWorld();
        w->add(floorDesc());
        BodyDesc d = box(BodyKind::Dynamic, {0, 1, 0});
        d.rotation = Quat::axisAngle({0, 0, 1}, 0.5f);
        for (bool& f : d.freezeRotation) f = frozen;
        const BodyId b = w->add(d);
        for (int i = 0; i < 150; ++i) w->step(kStep);
        const Quat q = w->pose(b).rotation;
        const float angle = 2 * std::atan2(std::abs(q.z), std::abs(q.w));
        if (frozen) {
            EXPECT_NEAR(angle, 0.5f, 1e-4f);
        } else {
            EXPECT_GT(std::abs(angle - 0.5f), 0.3f);  // flat is 0 or pi/2
        }
    }
}

// --- Shape centre ---------------------------------------------------------------

// The shape sits at its centre offset in body space; poses stay those of the
// body origin.
TEST(BulletShapeCenter, ShapeIsOffsetInBodySpaceAndPosesStayAtTheOrigin) {
    auto w = makeBulletPhysicsWorld();
    BodyDesc d = box(BodyKind::Static, {1, 0, 0});
    d.shape.center = {0, 0, 3};
    d.rotation = Quat::axisAngle({0, 1, 0}, std::numbers::pi_v<float> / 2);  // centre now at +x 3
    const BodyId b = w->add(d);
    EXPECT_NEAR(w->pose(b).position.x, 1, 1e-5f);
    EXPECT_NEAR(w->pose(b).position.z, 0, 1e-5f);

    const auto alongX = w->raycast({0, 0, -10}, {1, 0, 0}, 100, ~0u);
    EXPECT_FALSE(alongX.has_value());  // nothing left at the origin's z
    const auto hit = w->raycast({-10, 0, 0}, {1, 0, 0}, 100, ~0u);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.x, 3.5f, 1e-4f);  // 1 + 3 - 0.5

    // A dynamic body rests on its shape, so its origin ends up below the floor.
    w->add(floorDesc());
    BodyDesc dd = box(BodyKind::Dynamic, {-5, 1, 0});
    dd.shape.center = {0, 1, 0};
    const BodyId dyn = w->add(dd);
    for (int i = 0; i < 150; ++i) w->step(kStep);
    EXPECT_NEAR(w->pose(dyn).position.y, -0.5f, 0.02f);
}

// --- Kinematic bodies and kind switches ----------------------------------------

TEST(BulletKinematic, SetPoseMovesItAndTheMovePushesDynamicBodies) {
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc pusherDesc = box(BodyKind::Kinematic, {-2, 0, 0});
    pusherDesc.user = 10;
    const BodyId pusher = w->add(pusherDesc);
    BodyDesc targetDesc = box(BodyKind::Dynamic, {0, 0, 0});
    targetDesc.user = 20;
    const BodyId target = w->add(targetDesc);

    bool begun = false;
    float x = -2;
    for (int i = 0; i < 40; ++i) {
        x += 0.05f;
        w->setPose(pusher, {{x, 0, 0}, {}});
        w->step(kStep);
        EXPECT_EQ(w->pose(pusher).position, (Vec3{x, 0, 0}));
        if (const ContactEvent* e = find(*w, pusher, target); e && e->phase == Phase::Begin) {
            begun = true;
            EXPECT_FALSE(e->trigger);
            EXPECT_EQ(e->userA, pusher < target ? 10u : 20u);
        }
    }
    // The step velocity comes from the move: 0.05 per 0.02 s.
    EXPECT_NEAR(w->velocity(pusher).x, 2.5f, 1e-3f);
    EXPECT_TRUE(begun);
    // Pushed ahead of the pusher (faces 1 apart), not left overlapping it.
    EXPECT_GT(w->pose(target).position.x, x + 0.9f);
}

TEST(BulletKinematic, KinematicToDynamicFallsOntoTheFloorAndBack) {
    auto w = makeBulletPhysicsWorld();
    w->add(floorDesc());
    const BodyId b = w->add(box(BodyKind::Kinematic, {0, 3, 0}));
    for (int i = 0; i < 10; ++i) w->step(kStep);
    EXPECT_EQ(w->pose(b).position.y, 3.f);

    // Gravity changed while it was kinematic must reach it when it turns dynamic.
    w->setGravity({0, -5, 0});
    w->setKind(b, BodyKind::Dynamic);
    EXPECT_EQ(w->kind(b), BodyKind::Dynamic);
    w->step(kStep);
    EXPECT_NEAR(w->velocity(b).y, -5 * kStep, 1e-5f);

    // It now collides with static bodies, which a kinematic body does not.
    for (int i = 0; i < 200; ++i) w->step(kStep);
    EXPECT_NEAR(w->pose(b).position.y, 0.5f, 0.02f);
    EXPECT_NE(find(*w, 0, b), nullptr);

    w->setKind(b, BodyKind::Kinematic);
    EXPECT_EQ(w->kind(b), BodyKind::Kinematic);
    w->setPose(b, {{0, 4, 0}, {}});
    for (int i = 0; i < 10; ++i) w->step(kStep);
    EXPECT_EQ(w->pose(b).position, (Vec3{0, 4, 0}));
    EXPECT_EQ(w->velocity(b), (Vec3{}));

    // Static bodies stay static.
    const BodyId wall = w->add(box(BodyKind::Static, {10, 0, 0}));
    w->setKind(wall, BodyKind::Dynamic);
    EXPECT_EQ(w->kind(wall), BodyKind::Static);
}

// --- Contact reports --------------------------------------------------------

TEST(BulletContacts, BoxOnFloorBeginsStaysAndEndsWhenTeleportedAway) {
    auto w = makeBulletPhysicsWorld();
    BodyDesc fd = floorDesc();
    fd.user = 111;
    const BodyId floor = w->add(fd);
    BodyDesc bd = box(BodyKind::Dynamic, {0, 2, 0});
    bd.user = 222;
    const BodyId b = w->add(bd);

    PhaseLog log;
    for (int i = 0; i < 100; ++i) {
        w->step(kStep);
        const ContactEvent* e = find(*w, floor, b);
        log.record(e);
        if (e) {
            EXPECT_FALSE(e->trigger);
            EXPECT_EQ(e->a, std::min(floor, b));
            EXPECT_EQ(e->b, std::max(floor, b));
            EXPECT_EQ(e->userA, floor < b ? 111u : 222u);
            EXPECT_EQ(e->userB, floor < b ? 222u : 111u);
        }
    }
    EXPECT_EQ(log.text, "Begin Stay");
    EXPECT_GT(log.stays, 60);  // resting, not bouncing in and out

    w->setPose(b, {{0, 10, 0}, {}});
    w->step(kStep);
    const ContactEvent* end = find(*w, floor, b);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->phase, Phase::End);
    EXPECT_EQ(end->userA, floor < b ? 111u : 222u);
    w->step(kStep);
    EXPECT_TRUE(w->contacts().empty());
}

// Bullet keeps manifold points while a sphere is still above the floor; those
// are not contacts.
TEST(BulletContacts, NearbyButSeparatedIsNotAContact) {
    auto w = makeBulletPhysicsWorld();
    const BodyId floor = w->add(floorDesc());
    const BodyId ball = w->add(sphere(BodyKind::Dynamic, {0, 0.515f, 0}, 0.5f));
    bool begun = false;
    for (int i = 0; i < 30; ++i) {
        // Contacts are found at the start of the step, from this pose.
        const float gap = w->pose(ball).position.y - 0.5f;
        w->step(kStep);
        const ContactEvent* e = find(*w, floor, ball);
        if (gap > 0.002f) {
            EXPECT_EQ(e, nullptr) << "gap " << gap << " at step " << i;
        }
        if (e && e->phase == Phase::Begin) begun = true;
    }
    EXPECT_TRUE(begun);
}

TEST(BulletContacts, DynamicBoxPassingThroughStaticTrigger) {
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc td = box(BodyKind::Static, {0, 0, 0}, {0.5f, 2, 2});
    td.isTrigger = true;
    td.user = 7;
    const BodyId trigger = w->add(td);
    BodyDesc bd = box(BodyKind::Dynamic, {-3, 0, 0});
    bd.user = 8;
    const BodyId b = w->add(bd);
    w->setVelocity(b, {5, 0, 0});

    PhaseLog log;
    for (int i = 0; i < 60; ++i) {
        const float x = w->pose(b).position.x;  // contacts use the pre-step pose
        w->step(kStep);
        const ContactEvent* e = find(*w, trigger, b);
        log.record(e);
        const bool overlapping = std::abs(x) < 1.f;
        if (overlapping) {
            ASSERT_NE(e, nullptr) << "x " << x;
            EXPECT_NE(e->phase, Phase::End);
        } else if (std::abs(x) > 1.01f) {
            EXPECT_TRUE(e == nullptr || e->phase == Phase::End) << "x " << x;
        }
        if (e) {
            EXPECT_TRUE(e->trigger);
            EXPECT_EQ(e->userA, trigger < b ? 7u : 8u);
            EXPECT_EQ(e->userB, trigger < b ? 8u : 7u);
        }
    }
    EXPECT_EQ(log.text, "Begin Stay End");
    // No collision response: it flew straight through at full speed.
    EXPECT_EQ(w->velocity(b), (Vec3{5, 0, 0}));
    EXPECT_GT(w->pose(b).position.x, 2.f);
}

TEST(BulletContacts, KinematicBodyInStaticTriggerReportsOverlap) {
    auto w = makeBulletPhysicsWorld();
    BodyDesc td = box(BodyKind::Static, {0, 0, 0});
    td.isTrigger = true;
    const BodyId trigger = w->add(td);
    const BodyId k = w->add(box(BodyKind::Kinematic, {-5, 0, 0}));

    w->step(kStep);
    EXPECT_EQ(find(*w, trigger, k), nullptr);

    PhaseLog log;
    w->setPose(k, {{0.3f, 0, 0}, {}});
    for (int i = 0; i < 3; ++i) {
        w->step(kStep);
        const ContactEvent* e = find(*w, trigger, k);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->trigger);
        log.record(e);
    }
    w->setPose(k, {{5, 0, 0}, {}});
    w->step(kStep);
    log.record(find(*w, trigger, k));
    EXPECT_EQ(log.text, "Begin Stay End");
}

// Static bodies move by transform too (a dart, a sliding door); rays and
// contacts must see them where they are now.
TEST(BulletContacts, StaticBodyMovedBySetPoseIsSeenAtOnce) {
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc dartDesc = box(BodyKind::Static, {0, 0, -10}, {0.1f, 0.1f, 0.5f});
    dartDesc.isTrigger = true;
    const BodyId dart = w->add(dartDesc);
    const BodyId wall = w->add(box(BodyKind::Static, {10, 10, 6}));
    const BodyId target = w->add(box(BodyKind::Dynamic, {5, 0, 0}));
    w->step(kStep);
    ASSERT_FALSE(w->raycast({0, 0, 0}, {0, 0, 1}, 100, ~0u).has_value());

    // Onto the ray, with no step in between.
    w->setPose(wall, {{0, 0, 6}, {}});
    const auto hit = w->raycast({0, 0, 0}, {0, 0, 1}, 100, ~0u);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->body, wall);
    EXPECT_NEAR(hit->distance, 5.5f, 1e-4f);

    w->setPose(dart, {{5, 0, 0.2f}, {}});
    w->step(kStep);
    const ContactEvent* e = find(*w, dart, target);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->phase, Phase::Begin);
    EXPECT_TRUE(e->trigger);
}

// A static solid slid by setPose() step after step, as darts fly: its
// contact with a resting box begins at the first step it overlaps (not a step
// early for being near, not late for having moved since its tree entry), rays
// see it where it is now and nowhere it only passed, and it ends at once when
// it jumps away.
struct SlideCase {
    const char* name;
    float perStep;  // distance along x each step
    float sign;     // -1: from the right, 1: from the left
};

class BulletSlidingStatic : public ::testing::TestWithParam<SlideCase> {};

TEST_P(BulletSlidingStatic, ContactsAndRaysFollowEveryMove) {
    const SlideCase& c = GetParam();
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    // Its top below the dart's, so rays from above meet the dart first.
    const BodyId target = w->add(box(BodyKind::Dynamic, {0, -0.45f, 0}));
    constexpr float kHalfLength = 0.4f;
    const BodyId dart = w->add(box(BodyKind::Static, {0, 0, 50}, {kHalfLength, 0.12f, 0.12f}));
    // Gaps fall half a step either side of zero, so the overlapping step is clear.
    const float start = 3.f + c.perStep / 2;
    const float reach = kHalfLength + 0.5f;
    int expectedBegin = -1, begin = -1;
    for (int step = 0; step < 1000 && begin < 0; ++step) {
        const float distance = start - c.perStep * static_cast<float>(step);
        const float x = -c.sign * distance;
        if (expectedBegin < 0 && distance < reach) expectedBegin = step;
        w->setPose(dart, {{x, 0, 0}, {}});
        const auto on = w->raycast({x + 0.3f, 5, 0}, {0, -1, 0}, 10, ~0u);
        ASSERT_TRUE(on.has_value()) << "step " << step;
        EXPECT_EQ(on->body, dart) << "step " << step;
        const float behind = x + c.sign * -(kHalfLength + 0.05f);
        EXPECT_FALSE(w->raycast({behind, 5, 0}, {0, -1, 0}, 10, ~0u).has_value()) << "step " << step;
        w->step(kStep);
        if (const ContactEvent* e = find(*w, dart, target)) {
            EXPECT_EQ(e->phase, Phase::Begin) << "step " << step;
            begin = step;
        }
    }
    EXPECT_EQ(begin, expectedBegin);
    w->setPose(dart, {{0, 0, 50}, {}});
    w->step(kStep);
    const ContactEvent* e = find(*w, dart, target);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->phase, Phase::End);
}

INSTANTIATE_TEST_SUITE_P(Speeds, BulletSlidingStatic,
                         ::testing::Values(SlideCase{"CreepingFromTheRight", 0.004f, -1},
                                           SlideCase{"DartSpeedFromTheRight", 0.06f, -1},
                                           SlideCase{"DartSpeedFromTheLeft", 0.06f, 1},
                                           SlideCase{"FastFromTheLeft", 0.3f, 1}),
                         caseName<SlideCase>);

// A body that slid unturned and then turns is seen turned, and turned back.
TEST(BulletContacts, StaticBodyTurnedAfterSlidingIsSeenTurned) {
    auto w = makeBulletPhysicsWorld();
    const BodyId rod = w->add(box(BodyKind::Static, {0, 0, 0}, {1, 0.1f, 0.1f}));
    const Quat upright = Quat::axisAngle({0, 0, 1}, std::numbers::pi_v<float> / 2);
    // Down through the rod's length when lying, sideways through it when upright.
    auto lying = [&](float x) { return w->raycast({x + 0.8f, 5, 0}, {0, -1, 0}, 10, ~0u).has_value(); };
    auto standing = [&](float x) { return w->raycast({x - 5, 0.8f, 0}, {1, 0, 0}, 10, ~0u).has_value(); };
    for (int i = 1; i <= 3; ++i) {
        const float x = 0.1f * static_cast<float>(i);
        w->setPose(rod, {{x, 0, 0}, {}});
        w->step(kStep);
        EXPECT_TRUE(lying(x));
        EXPECT_FALSE(standing(x));
    }
    w->setPose(rod, {{0.4f, 0, 0}, upright});
    EXPECT_FALSE(lying(0.4f));
    EXPECT_TRUE(standing(0.4f));
    const Pose p = w->pose(rod);
    EXPECT_NEAR(p.rotation.z, upright.z, 1e-6f);
    EXPECT_NEAR(p.rotation.w, upright.w, 1e-6f);
    w->setPose(rod, {{0.5f, 0, 0}, {}});
    EXPECT_TRUE(lying(0.5f));
    EXPECT_FALSE(standing(0.5f));
}

TEST(BulletContacts, RemovedBodyDropsItsContactsWithoutEnd) {
    auto w = makeBulletPhysicsWorld();
    const BodyId floor = w->add(floorDesc());
    const BodyId b = w->add(box(BodyKind::Dynamic, {0, 0.5f, 0}));
    const BodyId other = w->add(box(BodyKind::Dynamic, {3, 0.5f, 0}));
    for (int i = 0; i < 5; ++i) w->step(kStep);
    ASSERT_NE(find(*w, floor, b), nullptr);
    ASSERT_NE(find(*w, floor, other), nullptr);

    w->remove(b);
    w->step(kStep);
    ASSERT_EQ(w->contacts().size(), 1u);  // only floor / other, still touching
    EXPECT_EQ(w->contacts()[0].phase, Phase::Stay);
    EXPECT_EQ(find(*w, floor, b), nullptr);

    // A body added later, wherever its id comes from, starts with no history.
    const BodyId later = w->add(box(BodyKind::Dynamic, {0, 10, 0}));
    w->step(kStep);
    EXPECT_EQ(find(*w, floor, later), nullptr);
    EXPECT_EQ(w->contacts().size(), 1u);
}

// A continuous body heading into a wall leaves Bullet a predictive contact
// for the step after; removing the body (as a contact handler does when the
// box dies) must not leave anything that the next step reads. The release
// build cannot see a read of freed memory; the sanitizer build fails here.
TEST(BulletContacts, RemovingAContinuousBodyBeforeItsPredictedHitIsSafe) {
    for (const bool wallIsTrigger : {false, true}) {
        auto w = makeBulletPhysicsWorld();
        w->setGravity({0, 0, 0});
        BodyDesc wd = box(BodyKind::Static, {0, 0, 0}, {0.05f, 2, 2});
        wd.isTrigger = wallIsTrigger;
        const BodyId wall = w->add(wd);
        BodyDesc bd = box(BodyKind::Dynamic, {-3, 0, 0}, {0.25f, 0.25f, 0.25f});
        bd.continuous = true;
        const BodyId b = w->add(bd);
        w->setVelocity(b, {200, 0, 0});
        w->step(kStep);
        w->remove(b);
        for (int i = 0; i < 3; ++i) w->step(kStep);
        EXPECT_TRUE(w->contacts().empty()) << "trigger wall: " << wallIsTrigger;
        EXPECT_EQ(find(*w, wall, b), nullptr);
    }
}

// Who reports whom when two bodies overlap.
struct FilterCase {
    const char* name;
    BodyKind kindA;
    bool triggerA;
    BodyKind kindB;
    bool triggerB;
    bool reported;
};

class BulletContactFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(BulletContactFilter, OverlapIsReportedOnlyForPairsThatInteract) {
    const FilterCase& c = GetParam();
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc da = box(c.kindA, {0, 0, 0});
    da.isTrigger = c.triggerA;
    BodyDesc db = box(c.kindB, {0.4f, 0.1f, 0});
    db.isTrigger = c.triggerB;
    const BodyId a = w->add(da);
    const BodyId b = w->add(db);
    w->step(kStep);
    const ContactEvent* e = find(*w, a, b);
    if (!c.reported) {
        EXPECT_EQ(e, nullptr);
        return;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->phase, Phase::Begin);
    EXPECT_EQ(e->trigger, c.triggerA || c.triggerB);
}

using K = BodyKind;
INSTANTIATE_TEST_SUITE_P(
    Pairs, BulletContactFilter,
    ::testing::Values(FilterCase{"DynamicDynamic", K::Dynamic, false, K::Dynamic, false, true},
                      FilterCase{"DynamicStatic", K::Dynamic, false, K::Static, false, true},
                      FilterCase{"DynamicKinematic", K::Dynamic, false, K::Kinematic, false, true},
                      FilterCase{"DynamicStaticTrigger", K::Dynamic, false, K::Static, true, true},
                      FilterCase{"DynamicTriggerStatic", K::Dynamic, true, K::Static, false, true},
                      FilterCase{"KinematicStaticTrigger", K::Kinematic, false, K::Static, true, true},
                      FilterCase{"KinematicKinematicTrigger", K::Kinematic, false, K::Kinematic, true, true},
                      FilterCase{"KinematicTriggerStaticTrigger", K::Kinematic, true, K::Static, true, true},
                      FilterCase{"KinematicStatic", K::Kinematic, false, K::Static, false, false},
                      FilterCase{"KinematicKinematic", K::Kinematic, false, K::Kinematic, false, false},
                      FilterCase{"KinematicTriggerStatic", K::Kinematic, true, K::Static, false, false},
                      FilterCase{"StaticTriggerStatic", K::Static, true, K::Static, false, false},
                      FilterCase{"StaticTriggerStaticTrigger", K::Static, true, K::Static, true, false}),
    caseName<FilterCase>);

// --- Ray casts ----------------------------------------------------------------

struct RayCase {
    const char* name;
    Vec3 direction;
    float maxDistance;
    std::uint32_t mask;
    int expectedWall;  // -1: no hit
    float expectedDistance;
};

class BulletRaycastCases : public ::testing::TestWithParam<RayCase> {};

// Along +z from the origin: a trigger (layer 1) at 2, a wall on layer 1 with
// its face at 4.5, a wall on layer 2 with its face at 9.5.
TEST_P(BulletRaycastCases, ClosestSolidHitOnAMaskedLayerWithinRange) {
    const RayCase& c = GetParam();
    auto w = makeBulletPhysicsWorld();
    BodyDesc trig = box(BodyKind::Static, {0, 0, 2}, {2, 2, 0.5f});
    trig.isTrigger = true;
    trig.layer = 1;
    w->add(trig);
    BodyId walls[2];
    for (int i = 0; i < 2; ++i) {
        BodyDesc d = box(BodyKind::Static, {0, 0, i == 0 ? 5.f : 10.f}, {2, 2, 0.5f});
        d.layer = i + 1;
        d.user = 100u + static_cast<std::uint64_t>(i);
        walls[i] = w->add(d);
    }
    const auto hit = w->raycast({0, 0, 0}, c.direction, c.maxDistance, c.mask);
    if (c.expectedWall < 0) {
        EXPECT_FALSE(hit.has_value());
        return;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->body, walls[c.expectedWall]);
    EXPECT_EQ(hit->user, 100u + static_cast<std::uint64_t>(c.expectedWall));
    EXPECT_NEAR(hit->distance, c.expectedDistance, 1e-4f);
    EXPECT_NEAR(hit->point.z, c.expectedDistance, 1e-4f);
    EXPECT_NEAR(hit->point.x, 0, 1e-4f);
    EXPECT_NEAR(hit->normal.z, -1, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, BulletRaycastCases,
                         ::testing::Values(RayCase{"NearWallPastTrigger", {0, 0, 1}, 100, ~0u, 0, 4.5f},
                                           RayCase{"UnnormalisedDirection", {0, 0, 7}, 100, ~0u, 0, 4.5f},
                                           RayCase{"MaskSkipsNearWall", {0, 0, 1}, 100, 1u << 2, 1, 9.5f},
                                           RayCase{
                                               "MaskWithNeitherLayer", {0, 0, 1}, 100, (1u << 0) | (1u << 3), -1, 0},
                                           RayCase{"WallBeyondMaxDistance", {0, 0, 1}, 4.4f, ~0u, -1, 0},
                                           RayCase{"FarWallBeyondMaxDistance", {0, 0, 1}, 9.4f, 1u << 2, -1, 0},
                                           RayCase{"ZeroDirection", {0, 0, 0}, 100, ~0u, -1, 0},
                                           RayCase{"AwayFromWalls", {0, 0, -1}, 100, ~0u, -1, 0}),
                         caseName<RayCase>);

// A ground check casts from inside the caster's own body; that body must not
// be the hit.
TEST(BulletRaycast, BodyContainingTheOriginIsIgnored) {
    for (const auto kind : {ShapeDesc::Kind::Box, ShapeDesc::Kind::Sphere}) {
        SCOPED_TRACE(kind == ShapeDesc::Kind::Box ? "box" : "sphere");
        auto w = makeBulletPhysicsWorld();
        const BodyId ground = w->add(floorDesc());
        BodyDesc d = box(BodyKind::Dynamic, {0, 2, 0});
        d.shape.kind = kind;
        w->add(d);
        const auto hit = w->raycast({0, 2, 0}, {0, -1, 0}, 10, ~0u);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->body, ground);
        EXPECT_NEAR(hit->distance, 2, 1e-4f);
        EXPECT_NEAR(hit->normal.y, 1, 1e-4f);
    }
}

// --- Swept collision ----------------------------------------------------------

struct SweepCase {
    const char* name;
    bool continuous;
    bool wallIsTrigger;
    bool endsBeyondWall;
};

class BulletSweep : public ::testing::TestWithParam<SweepCase> {};

// A 0.5 box at 200 units/s moves 4 units a step; the wall is 0.1 thick.
TEST_P(BulletSweep, FastBoxAgainstThinWall) {
    const SweepCase& c = GetParam();
    auto w = makeBulletPhysicsWorld();
    w->setGravity({0, 0, 0});
    BodyDesc wd = box(BodyKind::Static, {0, 0, 0}, {0.05f, 2, 2});
    wd.isTrigger = c.wallIsTrigger;
    const BodyId wall = w->add(wd);
    BodyDesc bd = box(BodyKind::Dynamic, {-3, 0, 0}, {0.25f, 0.25f, 0.25f});
    bd.continuous = c.continuous;
    const BodyId b = w->add(bd);
    w->setVelocity(b, {200, 0, 0});

    bool contact = false;
    for (int i = 0; i < 10; ++i) {
        w->step(kStep);
        contact = contact || find(*w, wall, b) != nullptr;
    }
    const float x = w->pose(b).position.x;
    if (c.endsBeyondWall) {
        EXPECT_GT(x, 0.3f);
    } else {
        EXPECT_LT(x, -0.29f);
        EXPECT_TRUE(contact);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BulletSweep,
                         ::testing::Values(SweepCase{"ContinuousStopsAtWall", true, false, false},
                                           // Shows the scene is one where a discrete step tunnels.
                                           SweepCase{"DiscreteTunnels", false, false, true},
                                           SweepCase{"ContinuousIgnoresTriggers", true, true, true}),
                         caseName<SweepCase>);

// --- Determinism --------------------------------------------------------------

struct Trace {
    std::vector<std::uint32_t> bits;  // every pose and velocity component, every step
    int events = 0;
    int unsortedSteps = 0;
};

bool sortedByPair(std::span<const ContactEvent> events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].a >= events[i].b) return false;
        if (i > 0 && std::pair(events[i - 1].a, events[i - 1].b) >= std::pair(events[i].a, events[i].b)) return false;
    }
    return true;
}

void push(Trace& t, Vec3 v) {
    for (const float f : {v.x, v.y, v.z}) t.bits.push_back(std::bit_cast<std::uint32_t>(f));
}

// A body's position, rotation (w left out) and velocity, every bit.
void pushBody(Trace& t, PhysicsWorld& w, BodyId b) {
    const Pose p = w.pose(b);
    push(t, p.position);
    push(t, {p.rotation.x, p.rotation.y, p.rotation.z});
    push(t, w.velocity(b));
}

Trace runScene() {
    auto w = makeBulletPhysicsWorld();
    w->add(floorDesc());
    std::vector<BodyId> bodies;
    for (int i = 0; i < 8; ++i) {
        const float fi = static_cast<float>(i);
        BodyDesc d = i % 2 ? sphere(BodyKind::Dynamic, {0.3f * fi - 1, 1 + 1.1f * fi, 0.2f * fi}, 0.4f)
                           : box(BodyKind::Dynamic, {0.25f * fi, 1 + 1.1f * fi, -0.1f * fi}, {0.4f, 0.3f, 0.5f});
        d.rotation = Quat::fromEulerDegrees({10 * fi, 25 * fi, 5 * fi});
        d.drag = 0.1f * fi;
        d.mass = 1 + fi;
        d.continuous = i == 3;
        bodies.push_back(w->add(d));
    }
    const BodyId pusher = w->add(box(BodyKind::Kinematic, {-6, 0.5f, 0}));
    BodyDesc zone = box(BodyKind::Static, {2, 0.5f, 0}, {1, 1, 1});
    zone.isTrigger = true;
    w->add(zone);

    Trace t;
    for (int step = 0; step < 300; ++step) {
        const float s = static_cast<float>(step);
        w->setPose(pusher, {{-6 + 0.03f * s, 0.5f, 0}, Quat::axisAngle({0, 1, 0}, 0.01f * s)});
        w->addForce(bodies[step % 8], {3, 0, -2});
        w->step(kStep);
        for (const BodyId b : bodies) pushBody(t, *w, b);
        t.events += static_cast<int>(w->contacts().size());
        if (!sortedByPair(w->contacts())) ++t.unsortedSteps;
    }
    return t;
}

TEST(BulletDeterminism, FreshWorldsGiveBitIdenticalResults) {
    const Trace first = runScene();
    const Trace second = runScene();
    EXPECT_GT(first.events, 300);       // the scene really collides
    EXPECT_EQ(first.unsortedSteps, 0);  // dispatch order must not depend on Bullet's
    EXPECT_EQ(first.events, second.events);
    ASSERT_EQ(first.bits.size(), second.bits.size());
    for (std::size_t i = 0; i < first.bits.size(); ++i) {
        ASSERT_EQ(first.bits[i], second.bits[i]) << "value " << i << " (step " << i / (8 * 9) << ")";
    }
}

// Static darts slid, paused, turned and thrown away by setPose() among boxes
// that fall, roll and get pushed: the adapter's own bookkeeping for a pose
// that stays inside its broadphase volume must leave Bullet exactly where its
// general bounds update would, so every pose, velocity, contact and ray hit
// is the same to the bit with the shortcut on and off.
Trace runDartRows(bool shortcut) {
    setBulletPoseShortcut(shortcut);
    auto w = makeBulletPhysicsWorld();
    w->add(floorDesc());
    std::vector<BodyId> boxes;
    for (int i = 0; i < 4; ++i) {
        const float fi = static_cast<float>(i);
        BodyDesc d = box(BodyKind::Dynamic, {1.2f * fi - 2, 0.5f + 0.4f * fi, 0.1f * fi}, {0.3f, 0.3f, 0.3f});
        d.continuous = i == 0;
        boxes.push_back(w->add(d));
    }
    const BodyId pusher = w->add(box(BodyKind::Kinematic, {-8, 0.3f, 0}));
    std::vector<BodyId> darts;
    for (int i = 0; i < 6; ++i)
        darts.push_back(w->add(box(BodyKind::Static, {0, 0, 50.f + static_cast<float>(i)}, {0.4f, 0.12f, 0.12f})));
    const Quat turned = Quat::axisAngle({0, 0, 1}, 0.3f);

    Trace t;
    for (int step = 0; step < 600; ++step) {
        const float s = static_cast<float>(step);
        for (int i = 0; i < 6; ++i) {
            const float fi = static_cast<float>(i);
            const float speed = 0.02f + 0.015f * fi;
            const float sign = i % 2 ? 1.f : -1.f;
            // Every dart rests now and then (its proxy settles into Bullet's
            // fixed set), dart 4 flies turned and dart 5 jumps back to its start.
            if ((step / (40 + 7 * i)) % 4 == 3) continue;
            const float x = i == 5 ? 6 - std::fmod(speed * s, 12.f) : sign * (6 - speed * s);
            w->setPose(darts[static_cast<std::size_t>(i)],
                       {{x, 0.15f + 0.3f * fi, 0.05f * fi}, i == 4 ? turned : Quat{}});
        }
        w->setPose(pusher, {{-8 + 0.025f * s, 0.3f, 0}, {}});
        if (step % 50 == 0) w->addForce(boxes[static_cast<std::size_t>(step / 50 % 4)], {0, 300, 40});
        w->step(kStep);
        for (const BodyId b : boxes) pushBody(t, *w, b);
        for (const ContactEvent& e : w->contacts()) {
            t.bits.push_back(e.a * 1000 + e.b * 10 + static_cast<std::uint32_t>(e.phase));
            if (std::find(darts.begin(), darts.end(), e.a) != darts.end() ||
                std::find(darts.begin(), darts.end(), e.b) != darts.end())
                ++t.events;
        }
        for (int r = 0; r < 4; ++r) {
            const auto hit = w->raycast({static_cast<float>(r) - 2, 4, 0}, {0, -1, 0}, 10, ~0u);
            t.bits.push_back(hit ? hit->body : kNoBody);
        }
    }
    setBulletPoseShortcut(true);
    return t;
}

TEST(BulletDeterminism, PoseShortcutLeavesBulletAsItsOwnBoundsUpdateWould) {
    const Trace general = runDartRows(false);
    const Trace shortcut = runDartRows(true);
    EXPECT_GT(general.events, 40);  // the darts really meet the boxes
    EXPECT_EQ(general.events, shortcut.events);
    ASSERT_EQ(general.bits.size(), shortcut.bits.size());
    for (std::size_t i = 0; i < general.bits.size(); ++i) ASSERT_EQ(general.bits[i], shortcut.bits[i]) << "value " << i;
}

}  // namespace
}  // namespace platform
