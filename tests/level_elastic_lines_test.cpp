// Elastic lines: while the box is inside one it is damped and pushed along y
// and the line's point 1 follows it; leaving snaps the line back, frees the
// box's drag and plays an effect where the box left.
#include "level_objects/elastic_line.h"
#include "support/play_fixture.h"

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;
using Phase = ContactEvent::Phase;

// Where each line's drawn rope rests (its object's position) and where its
// point 1 is before anything moves it.
constexpr Vec3 kRest1{1, 4, 0}, kRest2{-1, 9, 0};
// This is far from both rest positions and from the box's start at y = 5, so a move of point 1 to
// any of them is visible.
constexpr Vec3 kDrawn{0, 20, 0};

class ElasticLines : public PlayFixture {
protected:
    void loadLines(float force1, float force2) {
        json s = playScene({0.5f, 5, 0});
        // This reference points into the scene, so the body is set up before the ropes and volumes
        // are added, which can move the objects in memory.
        json& body = componentIn(s, "playerbody", "Rigidbody");
        body["isKinematic"] = false;
        // The starting drag of 0.5 differs from the 10 inside a line and the 0 after leaving, so
        // the three states can be told apart.
        body["drag"] = 0.5;
        auto line = [&](int i, Vec3 rest, float force) {
            const std::string n = std::to_string(i);
            json rope =
                node("rope" + n,
                     {{{"type", "LineRenderer"}, {"positions", {{-3.6, rest.y, 0}, {kDrawn.x, kDrawn.y, kDrawn.z}}}}});
            // The rope's own position is the rest point. It differs from the drawn point 1, so a
            // test can see which of the two a line goes back to.
            rope["position"] = {rest.x, rest.y, rest.z};
            // The volume finds its rope by name, and its force is the push along y, where a
            // negative value pushes down.
            json volume =
                node("line" + n,
                     {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {4, 1, 1}}},
                      {{"type", "LineTrigger"}, {"effect", "template:snap"}, {"line", "rope" + n}, {"force", force}}});
            volume["tag"] = "elastic";
            s["objects"].push_back(rope);
            s["objects"].push_back(volume);
        };
        line(1, kRest1, force1);
        line(2, kRest2, force2);
        s["templates"] = {node("snap", {{{"type", "Recorder"}}})};
        load("level5", s);
        // The box's own jumping stays out of the way: a frozen box does not drift.
        box().ifcolliderthedoor = true;
    }
    // This queues the contact without stepping, so reports for two lines can arrive in the same
    // frame.
    void report(const std::string& line, Phase phase) {
        queueContact(colliderOf(line), colliderOf("playerbody"), phase, true);
    }
    float drag() { return get<Rigidbody>("playerbody").linearDrag(); }
    // at() throws if the rope has fewer than two points, instead of reading past the end.
    Vec3 point1(const std::string& rope) { return get<LineRenderer>(rope).positions.at(1); }
    Vec3 boxAt() { return object("playerbody").transform().position(); }
    std::vector<GameObject*> snaps() {
        std::vector<GameObject*> out;
        for (const ObjectId id : world().roots())
            if (GameObject* o = world().object(id); o && o->name() == "snap") out.push_back(o);
        return out;
    }
};

TEST_F(ElasticLines, HoldingDampsPushesAndStretchesThenLeavingSnapsBack) {
    loadLines(50, 0);
    EXPECT_FLOAT_EQ(drag(), 0.5f) << "the scene's drag until a line is entered";
    report("line1", Phase::Begin);
    frames(1, kStep);
    EXPECT_FLOAT_EQ(drag(), 10);
    EXPECT_EQ(point1("rope1"), kDrawn) << "entering alone does not stretch";

    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        // The physics calls pile up over the test. Marking the current end limits the check to the
        // forces of this one step.
        const std::size_t mark = physics.calls.size();
        report("line1", Phase::Stay);
        frames(1, kStep);
        // The exact list means one push for one Stay report, with no extra push from the box
        // itself.
        EXPECT_EQ(boxForcesSince(mark), (std::vector<Vec3>{{0, 50, 0}}));
        // The rope is compared with the box's place after the frame, so it has to follow in each
        // step.
        EXPECT_EQ(point1("rope1"), boxAt());
    }
    report("line1", Phase::End);
    frames(1, kStep);
    const Vec3 leftAt = boxAt();  // moved by the step before the report, not since
    EXPECT_FLOAT_EQ(drag(), 0) << "not back to the scene's 0.5";
    EXPECT_EQ(point1("rope1"), kRest1);
    const auto effects = snaps();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(near(effects[0]->transform().position(), leftAt));
    // The effect appears unturned at the box, not at the line's rest point.
    EXPECT_EQ(effects[0]->transform().rotation(), Quat{});
    EXPECT_EQ(point1("rope2"), kDrawn) << "the other line is untouched";
    EXPECT_EQ(errors(), Strings{});
}

TEST_F(ElasticLines, InsideTwoLinesBothPushAndLeavingEitherFreesTheDrag) {
    // Forces of different size and sign show which line made which push.
    loadLines(50, -20);
    report("line1", Phase::Begin);
    report("line2", Phase::Begin);
    frames(1, kStep);
    EXPECT_FLOAT_EQ(drag(), 10);
    std::size_t mark = physics.calls.size();
    report("line1", Phase::Stay);
    report("line2", Phase::Stay);
    frames(1, kStep);
    // The pushes are applied one by one in the order of the reports and are not added up to 30.
    EXPECT_EQ(boxForcesSince(mark), (std::vector<Vec3>{{0, 50, 0}, {0, -20, 0}}));
    EXPECT_EQ(point1("rope1"), boxAt());
    EXPECT_EQ(point1("rope2"), boxAt());

    report("line1", Phase::End);
    frames(1, kStep);
    EXPECT_FLOAT_EQ(drag(), 0) << "although the box is still inside line 2";
    EXPECT_EQ(point1("rope1"), kRest1);
    mark = physics.calls.size();
    report("line2", Phase::Stay);
    frames(1, kStep);
    EXPECT_EQ(boxForcesSince(mark), (std::vector<Vec3>{{0, -20, 0}}));
    EXPECT_FLOAT_EQ(drag(), 0) << "staying does not damp again";
}

TEST_F(ElasticLines, AForceOfZeroStillDampsAndStretchesWithoutPushing) {
    loadLines(0, 0);
    report("line1", Phase::Begin);
    frames(1, kStep);
    const std::size_t mark = physics.calls.size();
    report("line1", Phase::Stay);
    frames(1, kStep);
    EXPECT_FLOAT_EQ(drag(), 10);
    EXPECT_EQ(point1("rope1"), boxAt());
    // The loop accepts a recorded push of zero as well as no push at all.
    for (const Vec3& f : boxForcesSince(mark)) EXPECT_EQ(f, (Vec3{0, 0, 0}));
}

TEST_F(ElasticLines, LeavingAfterASingleStepRestoresTheRestPosition) {
    loadLines(50, 0);
    report("line1", Phase::Begin);
    frames(1, kStep);
    // No Stay came before this, so point 1 is still where it was drawn, at y = 20. Leaving must
    // move it to the rest point at y = 4.
    report("line1", Phase::End);
    frames(1, kStep);
    EXPECT_EQ(point1("rope1"), kRest1) << "put back even though it never followed the box";
    EXPECT_FLOAT_EQ(drag(), 0);
    EXPECT_EQ(snaps().size(), 1u);
}

TEST_F(ElasticLines, OnlyTheBoxIsCaught) {
    loadLines(50, 0);
    // Forces from loading the scene lie before this mark and do not count.
    const std::size_t mark = physics.calls.size();
    // The whole sequence is played with another object, so damping, stretching, pushing and the
    // effect on leaving each have a chance to happen wrongly.
    for (const Phase phase : {Phase::Begin, Phase::Stay, Phase::End}) {
        queueContact(colliderOf("line1"), colliderOf("endpoint"), phase, true);
        frames(1, kStep);
    }
    EXPECT_FLOAT_EQ(drag(), 0.5f);
    EXPECT_EQ(point1("rope1"), kDrawn);
    EXPECT_TRUE(boxForcesSince(mark).empty());
    EXPECT_TRUE(snaps().empty());
}

}  // namespace
}  // namespace enginetest
