// The engine's side of physics, against a fake physics world: bodies follow
// colliders, transforms and bodies stay in step, contacts become callbacks.
#include "support/engine_fixture.h"

#include <limits>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;
using Op = PhysicsCall::Op;
using Phase = ContactEvent::Phase;

// Shared by all tests here. They build objects by hand, queue contacts or change transforms, run
// frames, and then read two records: the calls the fake physics world received and the trace the
// Recorders wrote. A frame of 0.02 s holds one physics step.
class Physics : public EngineFixture {
protected:
    // Plain pointers to components the world owns. object() goes through the recorder, so it must
    // not be called once a destroyed object has been released.
    struct Body {
        Recorder* recorder;
        BoxCollider* collider;
        // Null for a static object.
        Rigidbody* rigidbody;
        GameObject& object() const { return recorder->gameObject(); }
    };
    // An object with a Recorder and a box; with a Rigidbody unless static.
    Body make(const std::string& name, const std::string& tag, bool withRigidbody, bool trigger = false,
              GameObject* parent = nullptr) {
        // The last argument keeps the object asleep until world().activate(), so a test can still
        // set layer, scale, mass and the like before a body is made from them.
        GameObject& o = world().createObject(name, parent, true);
        o.setTag(tag);
        auto& r = world().addComponent<Recorder>(o);
        Rigidbody* rb = withRigidbody ? &world().addComponent<Rigidbody>(o) : nullptr;
        auto& box = world().addComponent<BoxCollider>(o);
        box.isTrigger = trigger;
        return {&r, &box, rb};
    }
    // Picks the contact callbacks out of the trace and keeps their order. Entries read
    // "receiver:callback other#tag"; awake, update and the rest are left out.
    Strings contactsSeen() const {
        Strings out;
        for (const auto& e : trace())
            if (e.find(":onTrigger") != std::string::npos || e.find(":onCollision") != std::string::npos)
                out.push_back(e);
        return out;
    }
    // `mark` is an earlier calls.size(), so the result holds what was called after that moment,
    // and is empty when nothing was.
    std::vector<PhysicsCall> callsSince(std::size_t mark) const {
        return {physics.calls.begin() + static_cast<std::ptrdiff_t>(mark), physics.calls.end()};
    }
};

// The fields are set after the components are added but before activation, so the body must be
// described from the values at activation. The three objects cover the three kinds: a Rigidbody
// makes a dynamic body, none a static one, and isKinematic a kinematic one.
TEST_F(Physics, ActivationAddsABodyDescribingTheCollider) {
    Body player = make("player", "Player", true);
    player.object().setLayer(8);
    player.object().transform().localPosition = {1, 2, 3};
    player.object().transform().localScale = {2, 1, 1};
    player.collider->size = {1, 2, 3};
    player.rigidbody->mass = 4;
    player.rigidbody->freezeRotationZ = true;
    Body wall = make("wall", "Untagged", false);
    Body lift = make("lift", "Untagged", true);
    lift.rigidbody->isKinematic = true;
    EXPECT_EQ(physics.count(Op::Add), 0) << "nothing is added while the object is being built";
    world().activate(player.object());
    world().activate(wall.object());
    world().activate(lift.object());

    ASSERT_EQ(fakePhysics().bodies.size(), 3u);
    const BodyDesc& d = fakePhysics().body(player.collider->body()).desc;
    EXPECT_EQ(d.kind, BodyKind::Dynamic);
    EXPECT_EQ(d.layer, 8);
    EXPECT_EQ(d.mass, 4.f);
    EXPECT_TRUE(d.freezeRotation[2]);
    EXPECT_EQ(d.position, (Vec3{1, 2, 3}));
    // Size (1, 2, 3) times scale (2, 1, 1) is (2, 2, 3), and half of that is (1, 1, 1.5).
    EXPECT_EQ(d.shape.halfExtents, (Vec3{1, 1, 1.5f})) << "size x scale / 2";
    // The body carries the packed id of its collider, the same value a ray hit brings back in the
    // raycast test at the end.
    EXPECT_EQ(d.user, player.collider->id().pack());
    EXPECT_EQ(fakePhysics().body(wall.collider->body()).desc.kind, BodyKind::Static);
    EXPECT_EQ(fakePhysics().body(lift.collider->body()).desc.kind, BodyKind::Kinematic);
    EXPECT_EQ(engine().physics().bodyCount(), 3u);
}

// The first three can be undone, the last three cannot; the test relies on this when it tries to
// bring the body back.
enum class Leave { Deactivate, DeactivateParent, DisableCollider, DestroyObject, DestroyParent, DestroyCollider };
// Indexed by the value of the enum, so both lists must keep the same order.
constexpr const char* kLeaveNames[] = {"Deactivate",    "DeactivateParent", "DisableCollider",
                                       "DestroyObject", "DestroyParent",    "DestroyCollider"};

class BodyLeaves : public Physics, public ::testing::WithParamInterface<Leave> {};

// Whatever takes the collider out of play, directly or through its object or parent, must remove
// the body exactly once, and undoing it must add a new one.
TEST_P(BodyLeaves, AtOnceAndComesBackOnReturn) {
    GameObject& parent = world().createObject("parent");
    Body b = make("b", "Untagged", true, false, &parent);
    world().activate(b.object());
    // Kept here because the body is asked for by this id after it has left.
    const BodyId first = b.collider->body();
    ASSERT_NE(first, kNoBody);
    switch (GetParam()) {
        case Leave::Deactivate: b.object().setActive(false); break;
        case Leave::DeactivateParent: parent.setActive(false); break;
        case Leave::DisableCollider: b.collider->setEnabled(false); break;
        case Leave::DestroyObject: world().destroy(b.object()); break;
        case Leave::DestroyParent: world().destroy(parent); break;
        case Leave::DestroyCollider: world().destroy(*b.collider); break;
    }
    // Removed inside the call, not at the end of the frame.
    EXPECT_EQ(physics.count(Op::Remove, first), 1);
    EXPECT_EQ(engine().physics().bodyCount(), 0u);
    // Time for a second removal to show up, for instance when the destroyed objects are released
    // at the end of a frame, or for a pose to be sent to a body that is gone.
    frames(3);
    EXPECT_EQ(physics.count(Op::Remove), 1) << "removed once only";
    EXPECT_EQ(physics.count(Op::SetPose), 0) << "a removed body is left alone";

    // Only the ways that can be undone touch `b` or `parent` again; after the others these objects
    // no longer exist.
    if (GetParam() == Leave::Deactivate) b.object().setActive(true);
    if (GetParam() == Leave::DeactivateParent) parent.setActive(true);
    if (GetParam() == Leave::DisableCollider) b.collider->setEnabled(true);
    const bool returns = GetParam() == Leave::Deactivate || GetParam() == Leave::DeactivateParent ||
                         GetParam() == Leave::DisableCollider;
    EXPECT_EQ(engine().physics().bodyCount(), returns ? 1u : 0u);
    // One Add from the first activation, and a second when the collider comes back.
    EXPECT_EQ(physics.count(Op::Add), returns ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, BodyLeaves,
                         ::testing::Values(Leave::Deactivate, Leave::DeactivateParent, Leave::DisableCollider,
                                           Leave::DestroyObject, Leave::DestroyParent, Leave::DestroyCollider),
                         [](const auto& p) { return std::string(kLeaveNames[static_cast<int>(p.param)]); });

struct ContactCase {
    const char* name;
    // Used for the spike's collider and for the queued contact, so the two agree.
    bool trigger;
    Phase phase;
    const char* callback;
};

class ContactDispatch : public Physics, public ::testing::WithParamInterface<ContactCase> {};

// One contact must give two callbacks, one on each object, each naming the other. The player has a
// Rigidbody and the spike has none, so a static side is told as well.
TEST_P(ContactDispatch, ReachesBothObjectsWithTheOther) {
    const ContactCase& c = GetParam();
    Body player = make("player", "Player", true);
    Body spike = make("spike", "Enemy", false, c.trigger);
    world().activate(player.object());
    world().activate(spike.object());
    // Only queued here; the callbacks come when the next frame runs a step.
    queueContact(*player.collider, *spike.collider, c.phase, c.trigger);
    frames(1, 0.02);
    const std::string cb = c.callback;
    EXPECT_EQ(contactsSeen(), (Strings{"player:" + cb + " spike#Enemy", "spike:" + cb + " player#Player"}));
    frames(1, 0.02);
    EXPECT_EQ(contactsSeen().size(), 2u) << "reported once, for the step that saw it";
}

INSTANTIATE_TEST_SUITE_P(Phases, ContactDispatch,
                         ::testing::Values(ContactCase{"TriggerEnter", true, Phase::Begin, "onTriggerEnter"},
                                           ContactCase{"TriggerStay", true, Phase::Stay, "onTriggerStay"},
                                           ContactCase{"TriggerExit", true, Phase::End, "onTriggerExit"},
                                           ContactCase{"CollisionEnter", false, Phase::Begin, "onCollisionEnter"},
                                           ContactCase{"CollisionStay", false, Phase::Stay, "onCollisionStay"},
                                           ContactCase{"CollisionExit", false, Phase::End, "onCollisionExit"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Contacts are delivered in the order they were queued, and within a contact the first collider's
// object hears it before the second's. So c and a come first, then a and b. All contacts are
// triggers, which keeps the rule of triggers before solid contacts out of this test.
TEST_F(Physics, ContactsReachEveryLiveComponentOfTheObjectInReportedOrder) {
    Body a = make("a", "A", true);
    auto& second = world().addComponent<Recorder>(a.object());
    // Were it enabled, each callback on "a" would be in the trace twice.
    second.setEnabled(false);
    Body b = make("b", "B", false, true);
    Body c = make("c", "C", false, true);
    for (Body* x : {&a, &b, &c}) world().activate(x->object());
    queueContact(*c.collider, *a.collider, Phase::Begin, true);
    queueContact(*a.collider, *b.collider, Phase::Begin, true);
    frames(1, 0.02);
    EXPECT_EQ(contactsSeen(),
              (Strings{"c:onTriggerEnter a#A", "a:onTriggerEnter c#C", "a:onTriggerEnter b#B", "b:onTriggerEnter a#A"}))
        << "the disabled second Recorder hears nothing";
}

// The player hears the first contact and destroys the coin in its handler. The coin's own side of
// that contact is then skipped, the second contact is dropped for both sides, and the one with the
// wall still arrives.
TEST_F(Physics, ContactWithAnObjectDestroyedInAnEarlierHandlerIsDropped) {
    Body player = make("player", "Player", true);
    Body coin = make("coin", "Coin", false, true);
    Body wall = make("wall", "Wall", false);
    player.recorder->hook = [this](Recorder&, std::string_view cb) {
        // The callback text includes the other object, so the hook fires for the coin alone. The
        // destruction happens while contacts are still being handed out.
        if (cb == "onTriggerEnter coin#Coin") world().destroy(*world().find("coin"));
    };
    for (Body* x : {&player, &coin, &wall}) world().activate(x->object());
    queueContact(*player.collider, *coin.collider, Phase::Begin, true);
    queueContact(*coin.collider, *player.collider, Phase::Stay, true);
    queueContact(*player.collider, *wall.collider, Phase::Begin, false);
    frames(1, 0.02);
    EXPECT_EQ(contactsSeen(), (Strings{"player:onTriggerEnter coin#Coin", "player:onCollisionEnter wall#Wall",
                                       "wall:onCollisionEnter player#Player"}));
}

TEST_F(Physics, AStepsTriggersAreReportedBeforeItsSolidContacts) {
    // A box that reaches the end point and brushes a wall in one step has
    // finished: the end point must be heard before the wall.
    Body player = make("player", "Player", true);
    Body wall = make("wall", "Wall", false);
    Body goal = make("goal", "Goal", false, true);
    for (Body* x : {&player, &wall, &goal}) world().activate(x->object());
    // The wall is queued first on purpose: the expected order below is the reverse, so it can only
    // come from sorting triggers ahead of solid contacts.
    queueContact(*player.collider, *wall.collider, Phase::Begin, false);
    queueContact(*player.collider, *goal.collider, Phase::Begin, true);
    frames(1, 0.02);
    EXPECT_EQ(contactsSeen(), (Strings{"player:onTriggerEnter goal#Goal", "goal:onTriggerEnter player#Player",
                                       "player:onCollisionEnter wall#Wall", "wall:onCollisionEnter player#Player"}));
}

// The counterpart of the dropped contact above: there the object still to be told was gone, here
// it is the one that was already told. The player must still hear the contact, and the coin's name
// and tag must still be readable after its destruction.
TEST_F(Physics, TheSurvivingSideHearsAContactWhoseOtherSideDestroyedItself) {
    Body coin = make("coin", "Coin", false, true);
    Body player = make("player", "Player", true);
    coin.recorder->hook = [this](Recorder&, std::string_view cb) {
        if (cb == "onTriggerEnter player#Player") world().destroy(*world().find("coin"));
    };
    for (Body* x : {&coin, &player}) world().activate(x->object());
    // The coin is the first collider so that it hears the contact, and destroys itself, before the
    // player's turn.
    queueContact(*coin.collider, *player.collider, Phase::Begin, true);
    frames(1, 0.02);
    EXPECT_EQ(contactsSeen(), (Strings{"coin:onTriggerEnter player#Player", "player:onTriggerEnter coin#Coin"}))
        << "a coin that removes itself is still counted by the box";
}

// Within a frame the step comes before update. The first frame steps at x = 0 and then moves to 1;
// the second pushes 1, steps, and then moves to 2.
TEST_F(Physics, MovedTransformsArePushedBeforeTheStepAndOthersAreNot) {
    Body mover = make("mover", "Untagged", true);
    mover.rigidbody->isKinematic = true;
    Body still = make("still", "Untagged", false);
    world().activate(mover.object());
    world().activate(still.object());
    mover.recorder->hook = [](Recorder& self, std::string_view cb) {
        if (cb == "update") self.transform().localPosition.x += 1;
    };
    frames(1, 0.02);  // the first update moves it after this frame's step
    // Taken after the first frame, so that the Add calls and the first step are not counted.
    const std::size_t mark = physics.calls.size();
    frames(1, 0.02);
    const auto calls = callsSince(mark);
    // One push and one step: the object that stayed where it was must cause no call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, Op::SetPose);
    EXPECT_EQ(calls[0].body, mover.collider->body());
    EXPECT_EQ(calls[0].value, (Vec3{1, 0, 0}));
    EXPECT_EQ(calls[1].op, Op::Step);
    // The transform is already at 2 by now; the body keeps the 1 it got before the step.
    EXPECT_EQ(fakePhysics().body(mover.collider->body()).pose.position, (Vec3{1, 0, 0}))
        << "a kinematic body is not pulled";
}

// A still collider is pushed again only when its pose no longer equals the
// one its body has, by value: a zero turned negative is the same place, and a
// NaN equals nothing, itself included, so it is pushed every step.
TEST_F(Physics, APoseIsPushedWhenItNoLongerEqualsTheBodysOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float from, to;  // x of the position, then of the rotation
        int pushes;      // over the two steps after the change
    };
    // "moved" is pushed in the first step and equal in the second, so 1. NaN is unequal in both
    // steps, so 2. From NaN to 3 the body still holds NaN in the first step and 3 in the second,
    // so 1. Minus zero compares equal to zero, so 0.
    const Case cases[] = {{"unchanged", 1, 1, 0},
                          {"moved", 1, 2, 1},
                          {"zero turned negative", 0.f, -0.f, 0},
                          {"NaN staying NaN", nan, nan, 2},
                          {"NaN to a number", nan, 3, 1}};
    for (const bool rotation : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rotation ? " (rotation)" : " (position)"));
            Body b = make(c.name, "Untagged", false);
            (rotation ? b.object().transform().localRotation.x : b.object().transform().localPosition.x) = c.from;
            world().activate(b.object());
            frames(2, 0.02);  // settled: pushed once more at most when its pose is NaN
            (rotation ? b.object().transform().localRotation.x : b.object().transform().localPosition.x) = c.to;
            const std::size_t mark = physics.calls.size();
            frames(2, 0.02);
            // Counts only this body's SetPose calls; the Step calls made in the same frames are
            // passed over.
            int pushes = 0;
            for (const auto& call : callsSince(mark))
                pushes += call.op == Op::SetPose && call.body == b.collider->body();
            EXPECT_EQ(pushes, c.pushes);
            // Otherwise the bodies with a NaN pose would stay and be pushed again in every later
            // case.
            world().destroy(b.object());
        }
    }
}

TEST_F(Physics, DynamicBodiesArePulledBackWithoutBeingPushedAgain) {
    GameObject& level = world().createObject("level");
    // The parent's offset makes world and local position differ, so writing the body's world
    // position into localPosition unchanged would fail.
    level.transform().localPosition = {10, 0, 0};
    Body ball = make("ball", "Untagged", true, false, &level);
    Body lift = make("lift", "Untagged", true);
    lift.rigidbody->isKinematic = true;
    world().activate(ball.object());
    world().activate(lift.object());
    // Has to follow activation, as a velocity set without a body is lost.
    ball.rigidbody->setVelocity({50, 0, 0});                          // one unit per 0.02 s step
    fakePhysics().body(lift.collider->body()).velocity = {50, 0, 0};  // ignored: kinematic
    frames(1, 0.02);
    // The ball starts at 10 in the world and moves 50 x 0.02 = 1 in the step, so 11, which is 1 in
    // the parent's space. Three more steps give 14.
    EXPECT_EQ(ball.object().transform().position(), (Vec3{11, 0, 0}));
    EXPECT_EQ(ball.object().transform().localPosition, (Vec3{1, 0, 0})) << "in its parent's space";
    EXPECT_EQ(lift.object().transform().position(), (Vec3{0, 0, 0}));
    frames(3, 0.02);
    EXPECT_EQ(ball.object().transform().position(), (Vec3{14, 0, 0}));
    // The transform did change, so the pose read from the body must also count as the one last
    // sent; otherwise each step would push it straight back.
    EXPECT_EQ(physics.count(Op::SetPose), 0) << "what came from the body is not sent back";
}

TEST_F(Physics, ForcesAndVelocityGoToTheBody) {
    Body b = make("b", "Untagged", true);
    world().activate(b.object());
    b.rigidbody->addForce({1, 0, 0});
    b.rigidbody->addForce({0, 2, 0});
    ASSERT_EQ(physics.count(Op::AddForce), 2);
    // Two calls add up in the body: (1, 0, 0) and (0, 2, 0) make (1, 2, 0).
    EXPECT_EQ(fakePhysics().body(b.collider->body()).force, (Vec3{1, 2, 0}));
    b.rigidbody->setVelocity({0, 0, 3});
    EXPECT_EQ(b.rigidbody->velocity(), (Vec3{0, 0, 3}));
    // Changes the body that already exists, while the isKinematic field set in the tests above is
    // read when the body is made.
    b.rigidbody->setKinematic(true);
    EXPECT_EQ(fakePhysics().body(b.collider->body()).kind, BodyKind::Kinematic);
    b.rigidbody->setLinearDrag(0.5f);
    EXPECT_EQ(b.rigidbody->linearDrag(), 0.5f);

    // Without a body (inactive object) the calls are harmless.
    b.object().setActive(false);
    const std::size_t mark = physics.calls.size();
    b.rigidbody->addForce({1, 1, 1});
    b.rigidbody->setVelocity({1, 1, 1});
    // With no body to ask, the velocity is zero, not the last one set.
    EXPECT_EQ(b.rigidbody->velocity(), (Vec3{}));
    EXPECT_TRUE(callsSince(mark).empty());
}

// The Rigidbody finds its object's collider again whenever the one it used
// is gone: forces reach whichever collider the object has now, before and
// after the destroyed one is released at the end of the frame.
TEST_F(Physics, ForcesFollowTheObjectsColliderWhenItIsReplaced) {
    GameObject& o = world().createObject("o", nullptr, true);
    auto& rb = world().addComponent<Rigidbody>(o);
    world().activate(o);
    rb.addForce({1, 0, 0});  // no collider yet: nothing to push
    EXPECT_EQ(physics.count(Op::AddForce), 0);
    // The object is active already, so the collider gets its body at once, without another
    // activate().
    auto& box = world().addComponent<BoxCollider>(o);
    rb.addForce({1, 0, 0});
    EXPECT_EQ(fakePhysics().body(box.body()).force, (Vec3{1, 0, 0}));
    // The first round replaces the box, the second the sphere made in the first. In the first the
    // destroyed collider has not been released when the force is added; in the second it has, so a
    // Rigidbody holding on to it would reach an object that no longer exists.
    for (const bool releasedFirst : {false, true}) {
        SCOPED_TRACE(releasedFirst ? "released" : "destroyed this frame");
        Collider& old = *o.getComponent<Collider>();
        // Read before the destruction, since `old` may not be touched after the release.
        const BodyId oldBody = old.body();
        world().destroy(old);
        if (releasedFirst) world().releaseDestroyed();
        auto& sphere = world().addComponent<SphereCollider>(o);
        ASSERT_NE(sphere.body(), kNoBody);
        rb.addForce({0, 2, 0});
        // The new body holds this one force only, so nothing was carried over from the old one.
        EXPECT_EQ(fakePhysics().body(sphere.body()).force, (Vec3{0, 2, 0}));
        EXPECT_EQ(physics.calls.back().body, sphere.body());
        EXPECT_NE(sphere.body(), oldBody);
    }
}

TEST_F(Physics, RaycastAnswersWithTheColliderOrNothing) {
    Body b = make("b", "Untagged", false);
    world().activate(b.object());
    // The answer the fake will give. It names the collider by packed id and not by pointer, so the
    // engine can look it up and find out that it is gone.
    physics.nextRayHit = RayHit{{0, 1, 0}, {0, 1, 0}, 2.5f, b.collider->body(), b.collider->id().pack()};
    const auto hit = engine().physics().raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask{});
    ASSERT_TRUE(hit.has_value());
    // The engine's own hit gives the collider itself, found again from the id.
    EXPECT_EQ(hit->collider, b.collider);
    EXPECT_EQ(hit->distance, 2.5f);
    world().destroy(b.object());
    EXPECT_FALSE(engine().physics().raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask{}).has_value())
        << "a hit on a destroyed collider is no hit";
}

}  // namespace
}  // namespace enginetest
