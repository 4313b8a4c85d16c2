// Doors and bubbles as the box passes them: the door effect, the special
// door's sound and white fade into the secret room, and bubbles counted for
// the level's stars, burst and gone.
#include "level_objects/bubble.h"
#include "level_objects/doors.h"
#include "progress/stored_keys.h"
#include "support/play_fixture.h"

#include <numbers>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// The scene holds both kinds of doors and two bubbles, and the tests bring the box or another
// object into contact with them. Effects are copied from templates into the scene, so tests find
// them by name among the root objects. Bubble results are read from the store, where the stars are
// decided from the same count.
class DoorsAndBubbles : public PlayFixture {
protected:
    // The special door loads this scene by name, so it must be registered before a test passes
    // that door.
    DoorsAndBubbles() { scenes.add("hide", R"({"objects": [{"name": "secret room"}]})"); }

    // A play scene with the door effect on the box, the special door and two
    // bubbles; effects are templates with a Recorder.
    json scene() {
        json s = playScene();
        objectIn(s, "playerbody")["components"].push_back(
            {{"type", "DoorTriggerManager"}, {"effect", "template:doorfx"}});
        // The depth of 5 makes an effect that copied the door's z differ from one placed at 0.
        objectIn(s, "door")["position"] = {1.5, 7, 5};
        json special = node("hidedoor", {{{"type", "BoxCollider"}, {"isTrigger", true}},
                                         {{"type", "AudioSource"}, {"clip", "whoosh"}},
                                         {{"type", "doorhidetrigger"}}});
        special["position"] = {-2, 20, 0};
        s["objects"].push_back(special);
        for (int i = 1; i <= 2; ++i) {
            // The names start at 1, and the bubbles stand apart at (-0.5, 4) and (0.5, 8), so a
            // burst at the wrong one would show.
            json bubble = node("bubble" + std::to_string(i), {{{"type", "SphereCollider"}, {"isTrigger", true}},
                                                              {{"type", "BubbleTrigger"}, {"effect", "template:pop"}}});
            bubble["tag"] = "bubble";
            bubble["position"] = {i - 1.5, 4.0 * i, 0};
            s["objects"].push_back(bubble);
        }
        // The Recorder leaves a trace under its object's name, which shows that a copy really woke
        // up.
        s["templates"] = {node("doorfx", {{{"type", "Recorder"}}}), node("pop", {{{"type", "Recorder"}}})};
        return s;
    }
    // Live copies of a template.
    std::vector<GameObject*> copiesOf(const std::string& name) {
        std::vector<GameObject*> out;
        for (const ObjectId id : world().roots())
            if (GameObject* o = world().object(id); o && o->name() == name) out.push_back(o);
        return out;
    }
    // The order of the names is the order of the two sides in the contact. The frame is included,
    // so results can be checked right after the call.
    void contact(const std::string& a, const std::string& b) {
        queueContact(get<Collider>(a), get<Collider>(b), ContactEvent::Phase::Begin, true);
        frames(1, kStep);
    }
    // A result of -1 means the count was never written, while 0 means it was started.
    int burst() { return store.getInt("bubblehitcount", -1); }
};

// --- doors ---------------------------------------------------------------------------

TEST_F(DoorsAndBubbles, TheDoorEffectStandsAtTheDoorAtDepthZeroTurnedAboutX) {
    load("game", scene());
    touch("door", true);
    // The touch is only queued until this frame delivers it.
    frames(1, kStep);
    const auto effects = copiesOf("doorfx");
    ASSERT_EQ(effects.size(), 1u);
    const Transform& t = effects[0]->transform();
    EXPECT_EQ(t.position(), (Vec3{1.5f, 7, 0})) << "the door's x and y, z always 0";
    // A quarter turn back about x takes the y axis to (0, 0, -1) and the z axis to (0, 1, 0).
    // Comparing turned axes avoids a false mismatch, since a quaternion and its negative are the
    // same rotation.
    const Quat expected = Quat::axisAngle({1, 0, 0}, -std::numbers::pi_v<float> / 2);
    EXPECT_TRUE(near(t.rotation().rotate({0, 1, 0}), expected.rotate({0, 1, 0})));
    EXPECT_TRUE(near(t.rotation().rotate({0, 0, 1}), expected.rotate({0, 0, 1})));
    EXPECT_EQ(traceOf("doorfx").at(0), "awake") << "a live copy, not a template";
    EXPECT_FALSE(visible("door")) << "the box's own door rule ran on the same contact";
    EXPECT_EQ(errors(), Strings{});
}

TEST_F(DoorsAndBubbles, OnlyDoorsGiveTheDoorEffect) {
    load("game", scene());
    // Both of these are triggers too, so the effect must depend on what was entered and not on the
    // contact alone.
    touch("endpoint", true);
    contact("playerbody", "bubble1");
    EXPECT_TRUE(copiesOf("doorfx").empty());
}

TEST_F(DoorsAndBubbles, TheSpecialDoorSoundsAndFadesToWhiteIntoTheSecretRoomAtTheNormalPace) {
    load("game", scene());
    // Another object comes first, while the door is unused, so a wrong reaction would show as a
    // fade or a sound.
    contact("endpoint", "hidedoor");
    EXPECT_FALSE(engine().fade().active()) << "only the box opens it";
    EXPECT_EQ(get<AudioSource>("hidedoor").plays(), 0);

    // The door is named first here and the box second, so the door must recognise the box as the
    // other side.
    contact("hidedoor", "playerbody");
    EXPECT_EQ(get<AudioSource>("hidedoor").plays(), 1);
    EXPECT_EQ(get<AudioSource>("hidedoor").clip, "whoosh");
    EXPECT_TRUE(engine().fade().covering());
    EXPECT_EQ(engine().fade().color(), (Color{1, 1, 1, 1}));
    // Covering takes half a second at rate 1; the room loads once covered.
    frames(22, kStep);
    // The fade is not yet full after these frames, so the old scene is still the current one; the
    // three frames below take it past the half second.
    EXPECT_EQ(engine().sceneName(), "game");
    frames(3, kStep);
    EXPECT_EQ(engine().sceneName(), "hide");
    EXPECT_EQ(errors(), Strings{});
}

// --- bubbles ---------------------------------------------------------------------------

TEST_F(DoorsAndBubbles, EachBubbleCountsOnceBurstsWhereItWasAndGoes) {
    // An old count is stored first to show that loading clears it instead of adding to it.
    store.setInt("bubblehitcount", 5);
    load("level3", scene());
    EXPECT_EQ(burst(), 0) << "every load starts the count again";

    // The position is copied now because the bubble no longer exists after the contact.
    const Vec3 at = object("bubble1").transform().position();
    contact("playerbody", "bubble1");
    EXPECT_EQ(burst(), 1);
    EXPECT_FALSE(exists("bubble1"));
    auto pops = copiesOf("pop");
    ASSERT_EQ(pops.size(), 1u);
    EXPECT_EQ(pops[0]->transform().position(), at);
    EXPECT_EQ(pops[0]->transform().rotation(), Quat{});

    // The second bubble is touched with the sides swapped, and it must count just the same.
    contact("bubble2", "playerbody");
    EXPECT_EQ(burst(), 2);
    EXPECT_FALSE(exists("bubble2"));
    EXPECT_EQ(copiesOf("pop").size(), 2u);
    // Frames without a contact must not count a burst bubble again.
    frames(2, kStep);
    EXPECT_EQ(burst(), 2);
    EXPECT_EQ(errors(), Strings{});
}

TEST_F(DoorsAndBubbles, ABubbleTouchedByAnythingButTheBoxStaysUncounted) {
    load("level3", scene());
    contact("endpoint", "bubble1");
    // Another trigger touches the second bubble, this time with the bubble as the first side.
    contact("bubble2", "hidedoor");
    EXPECT_TRUE(exists("bubble1"));
    EXPECT_TRUE(exists("bubble2"));
    EXPECT_EQ(burst(), 0);
    EXPECT_TRUE(copiesOf("pop").empty());
}

// The tasks are the three star values expected in the store, 1 for earned and 0 for not.
struct BubbleStarCase {
    const char* scene;
    int bubbles;
    std::array<int, 3> tasks;
};
void PrintTo(const BubbleStarCase& c, std::ostream* os) { *os << c.scene << " with " << c.bubbles; }

class BubbleStars : public DoorsAndBubbles, public ::testing::WithParamInterface<BubbleStarCase> {};

TEST_P(BubbleStars, TheBubblesBurstDecideTheSecondAndThirdStar) {
    const BubbleStarCase& c = GetParam();
    load(c.scene, scene());
    // The scene has two bubbles, bubble1 and bubble2, so a case can ask for two at most.
    for (int i = 1; i <= c.bubbles; ++i) contact("playerbody", "bubble" + std::to_string(i));
    // The level is finished by a direct call, so the stars depend on the bubble count alone and
    // not on a run to the end.
    manager().GameFinish();
    const std::string scene = c.scene;
    // The keys start with the scene's name. A missing star reads as 0 here, so the check does not
    // tell it from a stored 0.
    EXPECT_EQ((std::array<int, 3>{store.getInt(scene + "task1", 0), store.getInt(scene + "task2", 0),
                                  store.getInt(scene + "task3", 0)}),
              c.tasks);
}

// Finishing gives the first star even with no bubble, one bubble adds the second and two add the
// third. Both levels follow the same rule.
INSTANTIATE_TEST_SUITE_P(
    Levels, BubbleStars,
    ::testing::Values(BubbleStarCase{"level3", 0, {1, 0, 0}}, BubbleStarCase{"level3", 1, {1, 1, 0}},
                      BubbleStarCase{"level3", 2, {1, 1, 1}}, BubbleStarCase{"level6", 1, {1, 1, 0}},
                      BubbleStarCase{"level6", 2, {1, 1, 1}}),
    [](const auto& p) { return std::string(p.param.scene) + "With" + std::to_string(p.param.bubbles); });

}  // namespace
}  // namespace enginetest
