// The object pool: copies made switched off as the scene loads, handed out
// placed and switched on, taken back switched off; growing only when told.
#include "platform/core/object_pool.h"
#include "support/engine_fixture.h"

#include <nlohmann/json.hpp>

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;
using nlohmann::json;

// Runs the object pool inside a live engine: a test loads a small scene, steps frames, and
// compares the copies, the trace of component callbacks and the logged errors with what it
// expects. loadPool has to come before take, because it sets the pool pointer that take uses.
// Loading again replaces the scene and the pointer, which lets a loop begin each case with a full
// pool.
class Pool : public EngineFixture {
protected:
    // A pool of "shot" (a Recorder with a trigger collider) and "spark".
    void loadPool(int shots, bool grow, int sparks = 1) {
        // The object "stranger" lies outside the pool and serves the refusal tests. The shot
        // template sits at 9, 9, 9, a place no test asks for, so a copy left where its template
        // stands would show.
        const json scene = {{"objects",
                             {{{"name", "pool"},
                               {"components",
                                {{{"type", "ObjectPool"},
                                  {"items",
                                   {{{"template", "template:shot"}, {"capacity", shots}, {"grow", grow}},
                                    {{"template", "template:spark"}, {"capacity", sparks}}}}}}}},
                              {{"name", "stranger"}, {"components", {{{"type", "Recorder"}}}}}}},
                            {"templates",
                             {{{"name", "shot"},
                               {"tag", "dart"},
                               {"position", {9, 9, 9}},
                               {"components",
                                {{{"type", "Recorder"}, {"label", "fired"}, {"speed", 4}},
                                 {{"type", "BoxCollider"}, {"isTrigger", true}}}}},
                              {{"name", "spark"}, {"components", {{{"type", "Recorder"}}}}}}}};
        // Scene sources keep the first text given a name: one name per layout.
        const std::string name = "range" + std::to_string(shots) + (grow ? "g" : "") + std::to_string(sparks);
        // For example, loadPool(2, true) adds "range2g1" and loadPool(2, false) adds "range21".
        // Asking for the same layout twice adds the same text again, so it does no harm that the
        // first is kept.
        scenes.add(name, scene.dump());
        // ASSERT macros need a function that returns void, so the pool is passed on through the
        // member instead of being returned.
        ASSERT_TRUE(engine().loadSceneNow(name)) << ::testing::PrintToString(errors());
        pool = world().find("pool")->getComponent<ObjectPool>();
        ASSERT_NE(pool, nullptr);
    }
    // Tests that give no place rely on this default position when they check where a copy went.
    GameObject* take(std::string_view name = "shot", Vec3 at = {1, 2, 0}, Quat rotation = {}) {
        return pool->take(name, at, rotation);
    }
    // The scene's copies of "shot", in the order they were made.
    std::vector<GameObject*> shots() {
        // Goes through the root objects because world().find passes over copies that are switched
        // off. The template has the same name but is not among the roots, so it is not counted.
        std::vector<GameObject*> out;
        for (const ObjectId id : world().roots())
            if (GameObject* o = world().object(id); o && o->name() == "shot") out.push_back(o);
        return out;
    }

    // Belongs to the loaded scene, not to the fixture; null until loadPool has run.
    ObjectPool* pool = nullptr;
};

TEST_F(Pool, CopiesAreMadeAsTheSceneLoadsSwitchedOffAndAsleep) {
    loadPool(3, false);
    // Two frames give awake, start and update every chance to run, so the empty trace below means
    // something.
    frames(2);
    const auto copies = shots();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(pool->copies("shot"), 3u);
    EXPECT_EQ(pool->copies("spark"), 1u);
    for (const GameObject* c : copies) {
        EXPECT_FALSE(c->activeSelf());
        EXPECT_EQ(c->getComponent<Recorder>()->label, "fired") << "fields are copied from the template";
    }
    EXPECT_EQ(traceOf("shot"), Strings{}) << "a pooled copy never wakes before its first take";
    EXPECT_EQ(engine().physics().bodyCount(), 0u) << "pooled copies are out of the physics world";
    EXPECT_FALSE(world().find("shot"));
}

TEST_F(Pool, ATakePlacesAndSwitchesOnAndEveryTakeRunsOnEnableAgain) {
    loadPool(1, false);
    const Quat turned = Quat::fromEulerDegrees({0, 0, 30});
    GameObject* first = take("shot", {1, 2, 0}, turned);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->activeInHierarchy());
    EXPECT_EQ(first->transform().position(), (Vec3{1, 2, 0}));
    EXPECT_EQ(first->transform().rotation(), turned);
    // The shot's trigger collider puts one body into the physics world on take, and release
    // removes it again.
    EXPECT_EQ(engine().physics().bodyCount(), 1u);
    frames(1);
    EXPECT_EQ(traceOf("shot"), (Strings{"awake", "onEnable", "start", "update", "lateUpdate", "onGUI"}));

    // Cleared so that the second comparison covers only the release and the second take.
    trace().clear();
    EXPECT_TRUE(pool->release(*first));
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(engine().physics().bodyCount(), 0u);
    frames(1);
    GameObject* again = take("shot", {-3, 5, 0});
    EXPECT_EQ(again, first) << "the same copy comes back";
    EXPECT_EQ(again->transform().position(), (Vec3{-3, 5, 0}));
    EXPECT_EQ(again->transform().rotation(), Quat{}) << "placed anew, not left as the last take turned it";
    frames(1);
    // Awake and start are missing because they run once in a copy's life. State that must be fresh
    // for each take therefore belongs in onEnable.
    EXPECT_EQ(traceOf("shot"), (Strings{"onDisable", "onEnable", "update", "lateUpdate", "onGUI"}));
    EXPECT_EQ(errors(), Strings{});
}

TEST_F(Pool, AnEmptyPoolThatMayNotGrowGivesNothingAndOneThatMayGrowMakesOneMore) {
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grow" : "no grow");
        loadPool(2, grow);
        GameObject* a = take();
        GameObject* b = take();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        // Both copies of the capacity of 2 are out, so this third take is the one that depends on
        // grow.
        GameObject* c = take();
        if (grow) {
            ASSERT_NE(c, nullptr);
            EXPECT_NE(c, a);
            EXPECT_NE(c, b);
            EXPECT_TRUE(c->activeInHierarchy());
            EXPECT_EQ(c->transform().position(), (Vec3{1, 2, 0}));
            EXPECT_EQ(pool->copies("shot"), 3u);
        } else {
            EXPECT_EQ(c, nullptr);
            EXPECT_EQ(pool->copies("shot"), 2u);
        }
        // Freed copies are used before any new one is made.
        pool->release(*a);
        // Copy a is the only free one at this point, so it must come back even from a pool that
        // may grow. The counts below stay at 3 and 2.
        EXPECT_EQ(take(), a);
        EXPECT_EQ(pool->copies("shot"), grow ? 3u : 2u);
        EXPECT_EQ(errors(), Strings{}) << "running out is no error";
    }
}

TEST_F(Pool, UnknownNamesAndForeignObjectsAreRefusedAndLogged) {
    // Growing is allowed here on purpose, so an unknown name has the chance to make a copy
    // wrongly.
    loadPool(1, true);
    EXPECT_EQ(take("arrow"), nullptr);
    EXPECT_EQ(pool->copies("shot"), 1u) << "an unknown name grows nothing";
    for (const GameObject* c : shots()) EXPECT_FALSE(c->activeSelf());

    GameObject& stranger = *world().find("stranger");
    EXPECT_FALSE(pool->release(stranger));
    EXPECT_TRUE(stranger.activeSelf()) << "an object the pool did not make is left alone";
    // This is the very object the second item copies from, yet not a copy itself, so release has
    // to refuse it just like the stranger.
    GameObject& sparkTemplate = *world().findByPath("spark", true);
    EXPECT_FALSE(pool->release(sparkTemplate)) << "nor is a template";
    EXPECT_EQ(errors(), (Strings{"ObjectPool on \"pool\": no item \"arrow\"",
                                 "ObjectPool on \"pool\": \"stranger\" was not taken from this pool",
                                 "ObjectPool on \"pool\": \"spark\" was not taken from this pool"}));
}

TEST_F(Pool, ADestroyedCopyIsGoneFromThePool) {
    loadPool(2, false);
    GameObject* a = take();
    engine().destroy(*a);
    // The frame lets the destroy take effect before the copies are counted.
    frames(1);
    EXPECT_EQ(pool->copies("shot"), 1u);
    GameObject* b = take();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
    // The destroyed copy is not replaced: of the capacity of 2 one is left, and the take above
    // used it.
    EXPECT_EQ(take(), nullptr);
}

TEST_F(Pool, ASceneChangeTakesTheCopiesAndTheNextLoadMakesFreshOnes) {
    loadPool(2, false);
    // The id is kept rather than the pointer, because the object no longer exists after the load
    // and only an id can still be looked up.
    const ObjectId old = take()->id();
    ASSERT_TRUE(engine().loadSceneNow(engine().sceneName()));
    EXPECT_EQ(world().object(old), nullptr);
    EXPECT_EQ(shots().size(), 2u);
    // One copy was switched on before the reload, so finding both off shows that they were made
    // anew.
    for (const GameObject* c : shots()) EXPECT_FALSE(c->activeSelf());
}

TEST_F(Pool, ItemsAreCheckedLikeFields) {
    struct Case {
        json item;
        std::string error;
    };
    // In order: a template that does not exist, a capacity that is not whole, a key no entry has,
    // and a text where an object belongs. The shot template is in the scene, so the last three
    // fail for their own reason.
    const Case cases[] = {
        {{{"template", "template:nothing"}, {"capacity", 1}}, "no object \"template:nothing\" in this scene"},
        {{{"template", "template:shot"}, {"capacity", 1.5}}, "field \"capacity\": expected a whole number"},
        {{{"template", "template:shot"}, {"size", 3}}, "field \"items\": unknown key \"size\" in an entry"},
        {json("template:shot"), "field \"items\": expected {...} with the fields of one entry, got a text"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.dump());
        const std::string name = "bad" + std::to_string(++n);
        // Emptied for each case, or a message left from an earlier one could satisfy the search
        // below.
        log.entries.clear();
        const json scene = {
            {"objects", {{{"name", "pool"}, {"components", {{{"type", "ObjectPool"}, {"items", {c.item}}}}}}}},
            {"templates", {{{"name", "shot"}}}}};
        scenes.add(name, scene.dump());
        EXPECT_FALSE(engine().loadSceneNow(name));
        bool named = false;
        // Any logged line may carry the message, as a failed load can log more than one.
        for (const auto& e : errors()) named = named || e.find(c.error) != std::string::npos;
        EXPECT_TRUE(named) << ::testing::PrintToString(errors());
    }
}

// A copied pool names the copied templates: references inside an item are
// remapped like any other field.
TEST_F(Pool, ACopyOfAPoolObjectPoolsItsOwnChild) {
    scenes.add(
        "nest",
        json{{"objects",
              {{{"name", "turret"},
                {"components", {{{"type", "ObjectPool"}, {"items", {{{"template", "turret/ammo"}, {"capacity", 1}}}}}}},
                {"children", {{{"name", "ammo"}, {"active", false}}}}}}}}
            .dump());
    ASSERT_TRUE(engine().loadSceneNow("nest"));
    GameObject& original = *world().find("turret");
    GameObject& copy = world().instantiate(original);
    const auto* copied = copy.getComponent<ObjectPool>();
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->items.size(), 1u);
    // Had the reference been copied as it stands, the copy would pool the original turret's ammo.
    EXPECT_EQ(copied->items[0].prefab.get(), copy.findChild("ammo"));
    // Remapping may touch the copy only; the original keeps its own child.
    EXPECT_EQ(original.getComponent<ObjectPool>()->items[0].prefab.get(), original.findChild("ammo"));
}

// spawnCopy: a copy from the pool when it has an item for the template
// (growing when the item may), a new instance otherwise.
TEST_F(Pool, SpawnCopyTakesFromThePoolThatHoldsTheTemplateElseInstantiates) {
    struct Case {
        const char* what;
        const char* templ;
        bool grow;
        int takenBefore;  // copies of "shot" already out
        bool pooled;      // the spawned object is a copy of the pool
        std::size_t shotCopies;
    };
    // Every scene starts with two shots. In the third row both are out and the item may grow, so
    // the count ends at 3; in the fourth it may not, so the count stays at 2 and the new object is
    // outside the pool.
    const Case cases[] = {
        {"a free copy", "shot", false, 0, true, 2},
        {"the second free copy", "shot", false, 1, true, 2},
        {"none free, the item grows", "shot", true, 2, true, 3},
        {"none free, no growth: a new instance", "shot", false, 2, false, 2},
        {"no item for the template: a new instance", "stranger template", false, 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh load for each case, so copies taken in one row are free again in the next.
        loadPool(2, c.grow);
        for (int i = 0; i < c.takenBefore; ++i) ASSERT_NE(take(), nullptr);
        GameObject* prefab = world().findByPath(c.templ, true);
        // Only the last row gets here: its template is not in the scene, so it is created, and no
        // pool item refers to it.
        if (!prefab) prefab = &world().createTemplate(c.templ);
        // Counted after the takes and the template, so that only what spawnCopy adds makes a
        // difference.
        const std::size_t objectsBefore = world().roots().size();
        const Quat turned = Quat::fromEulerDegrees({0, 0, 45});
        GameObject& copy = spawnCopy(world(), *prefab, {3, -1, 0}, turned);
        EXPECT_NE(&copy, prefab);
        EXPECT_TRUE(copy.activeInHierarchy());
        EXPECT_EQ(copy.name(), c.templ);
        EXPECT_EQ(copy.transform().position(), (Vec3{3, -1, 0}));
        EXPECT_EQ(copy.transform().rotation(), turned);
        EXPECT_EQ(ObjectPool::holding(world(), copy), c.pooled ? pool : nullptr);
        EXPECT_EQ(pool->copies("shot"), c.shotCopies);
        const bool made = world().roots().size() > objectsBefore;
        // An object is made in the rows that end outside the pool and in the one that grows, which
        // is pooled and new at once. The first two rows only hand out what is there.
        EXPECT_EQ(made, !c.pooled || c.grow) << "a free copy is handed out, nothing made";
        EXPECT_EQ(errors(), Strings{});
    }
}

// releaseLater: the copy goes back when its time is up, as a delayed destroy
// would go; a copy given back early and taken again keeps its new take.
TEST_F(Pool, AReleaseLaterGivesTheCopyBackOnTimeAndNeverCutsALaterTakeShort) {
    loadPool(1, false);
    GameObject* copy = take();
    ASSERT_NE(copy, nullptr);
    pool->releaseLater(*copy, 0.5f);
    // 24 frames of 0.02 s make 0.48 s, just short of the 0.5 s delay.
    frames(24, 0.02);
    EXPECT_TRUE(copy->activeSelf()) << "released early";
    frames(2, 0.02);  // 0.52 s
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_NE(world().object(copy->id()), nullptr) << "released, not destroyed";
    EXPECT_EQ(take(), copy);

    // Out again with a release due in 0.5 s, given back early and taken once
    // more: only the latest take's own release counts.
    pool->releaseLater(*copy, 0.5f);
    // 0.1 s passes before the early release, so the release still pending would fall due 0.4 s
    // into the next take.
    frames(5, 0.02);
    pool->release(*copy);
    ASSERT_EQ(take(), copy);
    pool->releaseLater(*copy, 1.0f);
    // 0.98 s into the new take, well past that 0.4 s but short of its own 1 s. The two frames
    // after this bring it to 1.02 s.
    frames(49, 0.02);  // past the first release's time
    EXPECT_TRUE(copy->activeSelf()) << "an old release cut the new take short";
    frames(2, 0.02);
    EXPECT_FALSE(copy->activeSelf());

    GameObject& stranger = *world().find("stranger");
    pool->releaseLater(stranger, 0);
    frames(2);
    EXPECT_TRUE(stranger.activeSelf());
    // The whole log is compared, so this also shows that the outdated release was dropped without
    // an error.
    EXPECT_EQ(errors(), Strings{"ObjectPool on \"pool\": \"stranger\" was not taken from this pool"});
}

TEST_F(Pool, TheFirstLivePoolOfTheSceneIsFound) {
    scenes.add("none", R"({"objects": [{"name": "a"}]})");
    ASSERT_TRUE(engine().loadSceneNow("none"));
    EXPECT_EQ(ObjectPool::in(world()), nullptr);
    loadPool(1, false);
    EXPECT_EQ(ObjectPool::in(world()), pool);
    // Switching off the object that carries the pool is enough for the lookup to pass it over,
    // though the component still exists.
    pool->gameObject().setActive(false);
    EXPECT_EQ(ObjectPool::in(world()), nullptr);
}

}  // namespace
}  // namespace enginetest
