// Drawn positions between the last two steps, and the exact positions back
// after drawing.
#include "platform/core/pose_blend.h"

#include "support/engine_fixture.h"

#include <cstring>

namespace enginetest {
namespace {

class Blend : public EngineFixture {
protected:
    GameObject& object(const std::string& name, Vec3 at, GameObject* parent = nullptr) {
        GameObject& o = spawn(name, {}, parent).gameObject();
        o.transform().localPosition = at;
        return o;
    }
    static bool sameBits(Vec3 a, Vec3 b) {
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): three floats, no padding; the bits are the point
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

TEST_F(Blend, MovedObjectsAreDrawnPartWayAndPutBackBitForBit) {
    GameObject& box = object("box", {1, 2, 0});
    GameObject& eye = object("eye", {0, 0, -10});
    GameObject& arm = object("arm", {0.5f, 0, 0}, &box);  // moves with its parent only
    GameObject& still = object("still", {3, 3, 0});
    PoseBlend blend;
    blend.record(world());
    // The step: a move of a third of a unit, which floats cannot halve exactly.
    const Vec3 boxAfter{1.1f, 2.3333333f, 0}, eyeAfter{0, 0.3333333f, -10};
    box.transform().localPosition = boxAfter;
    eye.transform().localPosition = eyeAfter;

    const struct {
        double fraction;
        Vec3 box, eye;
    } cases[] = {
        {0, {1, 2, 0}, {0, 0, -10}},
        {0.25, {1.025f, 2.0833333f, 0}, {0, 0.0833333f, -10}},
        {0.5, {1.05f, 2.1666667f, 0}, {0, 0.1666667f, -10}},
        {1, boxAfter, eyeAfter},
        {3, boxAfter, eyeAfter},  // never past the step
    };
    for (const auto& c : cases) {
        blend.apply(world(), c.fraction);
        EXPECT_NEAR(box.transform().localPosition.x, c.box.x, 1e-6) << c.fraction;
        EXPECT_NEAR(box.transform().localPosition.y, c.box.y, 1e-6) << c.fraction;
        EXPECT_NEAR(eye.transform().localPosition.y, c.eye.y, 1e-6) << c.fraction;
        EXPECT_TRUE(sameBits(arm.transform().localPosition, {0.5f, 0, 0}));
        EXPECT_TRUE(sameBits(still.transform().localPosition, {3, 3, 0}));
        blend.restore(world());
        EXPECT_TRUE(sameBits(box.transform().localPosition, boxAfter)) << c.fraction;
        EXPECT_TRUE(sameBits(eye.transform().localPosition, eyeAfter)) << c.fraction;
    }
    // Applied twice without a restore between: still from the step's own
    // positions, never from a blended one.
    blend.apply(world(), 0.5);
    blend.apply(world(), 0.5);
    EXPECT_NEAR(box.transform().localPosition.x, 1.05f, 1e-6);
    blend.restore(world());
    EXPECT_TRUE(sameBits(box.transform().localPosition, boxAfter));
    blend.restore(world());  // nothing left to put back
    EXPECT_TRUE(sameBits(box.transform().localPosition, boxAfter));
}

// Jumps, newcomers and a recycled slot are drawn where they are; only what
// the last record() saw counts.
TEST_F(Blend, JumpsNewObjectsAndRecycledSlotsAreDrawnWhereTheyAre) {
    GameObject& jumper = object("jumper", {0, 0, 0});
    GameObject& walker = object("walker", {0, 0, 0});
    GameObject& doomed = object("doomed", {7, 7, 0});  // near the newcomer: only its generation tells them apart
    PoseBlend blend;
    blend.record(world());
    jumper.transform().localPosition = {0, PoseBlend::kTeleport + 0.01f, 0};  // a respawn
    walker.transform().localPosition = {0, PoseBlend::kTeleport - 0.01f, 0};  // fast, but motion
    const ObjectId doomedId = doomed.id();
    world().destroy(doomed);
    frames(1);  // the slot is released
    GameObject& newcomer = object("newcomer", {7, 7, 0});
    ASSERT_EQ(newcomer.id().index, doomedId.index) << "the newcomer takes the released slot";
    newcomer.transform().localPosition = {7.5f, 7, 0};

    blend.apply(world(), 0.5);
    EXPECT_EQ(jumper.transform().localPosition.y, PoseBlend::kTeleport + 0.01f);
    EXPECT_NEAR(walker.transform().localPosition.y, (PoseBlend::kTeleport - 0.01f) / 2, 1e-6);
    EXPECT_EQ(newcomer.transform().localPosition.x, 7.5f);
    blend.restore(world());

    // A later record() forgets the step before: nothing moved since.
    blend.record(world());
    blend.apply(world(), 0.5);
    EXPECT_EQ(walker.transform().localPosition.y, PoseBlend::kTeleport - 0.01f);
    blend.restore(world());
}

}  // namespace
}  // namespace enginetest
