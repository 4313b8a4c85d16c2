// getComponent<T>(): the first component of the object that is a T and not
// destroyed, found through a base class too, also a base that is not the
// first one (the T part at a non-zero offset). Each component type learns
// its answers one T at a time; asked cold and again warm, in mixed order,
// the answers stay those of dynamic_cast.
#include "support/engine_fixture.h"

namespace enginetest {
namespace {

struct Tagged {
    virtual ~Tagged() = default;
    int tag = 7;
};
// Component is its second base, so its Component part and its Tagged part
// sit at different offsets from the start of the object.
class Marked : public Tagged, public Component {};

class GetComponent : public EngineFixture {
protected:
    GetComponent() { registry.add<Marked>("Marked"); }
};

TEST_F(GetComponent, FindsTheFirstLiveComponentOfEachKind) {
    GameObject& a = world().createObject("a", nullptr, true);
    auto& recorder = world().addComponent<Recorder>(a);
    auto& marked = world().addComponent<Marked>(a);
    auto& box = world().addComponent<BoxCollider>(a);
    GameObject& b = world().createObject("b", nullptr, true);
    auto& sphere = world().addComponent<SphereCollider>(b);
    auto& body = world().addComponent<Rigidbody>(b);
    auto& second = world().addComponent<BoxCollider>(b);
    world().activate(a);
    world().activate(b);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "cold" : "warm");
        EXPECT_EQ(a.getComponent<Collider>(), &box);
        EXPECT_EQ(b.getComponent<Collider>(), &sphere) << "the first of two";
        EXPECT_EQ(b.getComponent<BoxCollider>(), &second);
        EXPECT_EQ(a.getComponent<Rigidbody>(), nullptr);
        EXPECT_EQ(b.getComponent<Rigidbody>(), &body);
        EXPECT_EQ(a.getComponent<Marked>(), &marked);
        EXPECT_EQ(b.getComponent<Marked>(), nullptr);
        Tagged* tagged = a.getComponent<Tagged>();
        ASSERT_EQ(tagged, static_cast<Tagged*>(&marked));
        EXPECT_EQ(tagged->tag, 7);
        EXPECT_NE(static_cast<void*>(tagged), static_cast<void*>(static_cast<Component*>(&marked)));
        EXPECT_EQ(a.getComponent<Recorder>(), &recorder);
        EXPECT_EQ(b.getComponent<Recorder>(), nullptr);
        EXPECT_EQ(b.getComponent<Tagged>(), nullptr);
    }
    world().destroy(sphere);
    EXPECT_EQ(b.getComponent<Collider>(), &second) << "a destroyed one is passed by";
    world().destroy(box);
    EXPECT_EQ(a.getComponent<Collider>(), nullptr);
}

}  // namespace
}  // namespace enginetest
