// Hierarchies as deep or as wide as a scene file or game code can make them:
// a depth limit with a clear error, walks that never recurse, and scene loads
// whose cost grows with the scene, not with its square.
#include "support/engine_fixture.h"

#include <algorithm>
#include <ctime>
#include <functional>

namespace enginetest {
namespace {

constexpr std::size_t kLimit = World::kMaxDepth;

// `levels` objects, each inside the one before and 1 above it.
std::string nestedObjects(std::size_t levels, const char* list = "objects") {
    std::string s = std::string("{\"") + list + "\": [";
    for (std::size_t i = 0; i < levels; ++i) s += R"({"name": "n", "position": [0, 1, 0], "children": [)";
    for (std::size_t i = 0; i < levels; ++i) s += "]}";
    return s + "]}";
}

// One component whose `field` holds `open` and `close` nested `levels` times.
std::string nestedField(const char* field, std::size_t levels, const char* open, const char* close) {
    std::string s = R"({"objects": [{"name": "a", "components": [{"type": "Recorder", ")" + std::string(field) + "\": ";
    for (std::size_t i = 0; i < levels; ++i) s += open;
    s += "1";
    for (std::size_t i = 0; i < levels; ++i) s += close;
    return s + "}]}]}";
}

std::string chainPath(std::size_t levels, const std::string& last = "n") {
    std::string path = levels == 1 ? last : "n";
    for (std::size_t i = 2; i <= levels; ++i) path += i == levels ? "/" + last : "/n";
    return path;
}

std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const SceneError& e) {
        return e.what();
    }
    return "nothing thrown";
}

class SceneNesting : public EngineFixture {
protected:
    void SetUp() override {
        scenes.add("good", R"({"objects": [{"name": "keeper"}]})");
        ASSERT_TRUE(engine().loadSceneNow("good"));
    }
    void expectGoodSceneStays() {
        EXPECT_EQ(engine().sceneName(), "good");
        EXPECT_EQ(world().roots().size(), 1u);
        EXPECT_TRUE(world().templateRoots().empty());
        EXPECT_TRUE(world().find("keeper"));
    }
};

TEST_F(SceneNesting, TheLimitLoadsAndOneLevelMoreIsRefusedNamingIt) {
    scenes.add("deepest", nestedObjects(kLimit));
    scenes.add("deeper", nestedObjects(kLimit + 1));
    ASSERT_TRUE(engine().loadSceneNow("deepest")) << ::testing::PrintToString(errors());
    GameObject* deepest = world().findByPath(chainPath(kLimit));
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(deepest->children().empty());
    EXPECT_EQ(deepest->path(), chainPath(kLimit));
    EXPECT_EQ(deepest->transform().position(), (Vec3{0, static_cast<float>(kLimit), 0}));

    EXPECT_FALSE(engine().loadSceneNow("deeper"));
    ASSERT_EQ(errors().size(), 2u) << ::testing::PrintToString(errors());
    EXPECT_EQ(errors()[0], "deeper.json: object \"" + chainPath(kLimit) + "\": children nested deeper than " +
                               std::to_string(kLimit) + " levels");
    EXPECT_EQ(engine().sceneName(), "deepest");
}

struct HostileScene {
    const char* name;
    std::string json;
    const char* mention;
};
void PrintTo(const HostileScene& s, std::ostream* os) { *os << s.name; }

class HostileNesting : public SceneNesting, public ::testing::WithParamInterface<HostileScene> {};

TEST_P(HostileNesting, IsRefusedAndTheCurrentSceneGoesOn) {
    scenes.add("bad", GetParam().json);
    EXPECT_FALSE(engine().loadSceneNow("bad"));
    const auto errs = errors();
    EXPECT_TRUE(std::any_of(errs.begin(), errs.end(), [](const std::string& e) {
        return e.starts_with("bad.json: ") && e.find(GetParam().mention) != std::string::npos;
    })) << ::testing::PrintToString(errs).substr(0, 2000);
    expectGoodSceneStays();
    frames(1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNesting,
    ::testing::Values(HostileScene{"Objects", nestedObjects(20000), "nested deeper than 256 levels"},
                      HostileScene{"Templates", nestedObjects(20000, "templates"), "nested deeper than 256 levels"},
                      HostileScene{"ListsInAField", nestedField("offset", 100000, "[", "]"), "\"offset\""},
                      HostileScene{"ObjectsInAField", nestedField("label", 100000, R"({"a": )", "}"), "\"label\""}),
    [](const auto& p) { return std::string(p.param.name); });

class DeepHierarchy : public EngineFixture {
protected:
    // A chain `levels` deep from a new root "top"; the deepest is named `last`.
    GameObject& chain(std::size_t levels, const char* last = "n") {
        GameObject* o = &world().createObject(levels == 1 ? last : "top");
        for (std::size_t i = 2; i <= levels; ++i) o = &world().createObject(i == levels ? last : "n", o);
        return *o;
    }
};

TEST_F(DeepHierarchy, AChainAtTheLimitIsFoundCopiedSwitchedOffAndDestroyed) {
    GameObject& bottom = chain(kLimit, "bottom");
    bottom.transform().localPosition = {0, 2, 0};
    world().addComponent<Recorder>(bottom).label = "original";
    EXPECT_EQ(world().find("bottom").get(), &bottom);

    GameObject& copy = world().instantiate(*world().find("top"));
    copy.setName("copy");
    const std::string copyPath = "copy" + chainPath(kLimit, "bottom").substr(1);
    GameObject* copiedBottom = world().findByPath(copyPath);
    ASSERT_NE(copiedBottom, nullptr);
    EXPECT_EQ(copiedBottom->path(), copyPath);
    EXPECT_EQ(copiedBottom->getComponent<Recorder>()->label, "original");
    EXPECT_TRUE(copiedBottom->getComponent<Recorder>()->isLive());
    EXPECT_EQ(copiedBottom->transform().position(), (Vec3{0, 2, 0}));

    copy.setActive(false);
    EXPECT_FALSE(copiedBottom->activeInHierarchy());
    EXPECT_FALSE(copiedBottom->getComponent<Recorder>()->isLive()) << "switched off through 256 levels";
    EXPECT_TRUE(bottom.getComponent<Recorder>()->isLive());

    const ObjectRef copied(copiedBottom);
    world().destroy(copy);
    frames(1);
    EXPECT_FALSE(copied);
    EXPECT_EQ(world().roots().size(), 1u);
    EXPECT_EQ(world().find("bottom").get(), &bottom);
}

TEST_F(DeepHierarchy, NothingIsCreatedMovedOrCopiedBeyondTheLimit) {
    GameObject& bottom = chain(kLimit);
    const std::string tooDeep = "deeper than " + std::to_string(kLimit) + " levels";
    EXPECT_NE(thrown([&] { world().createObject("below", &bottom); }).find(tooDeep), std::string::npos);
    EXPECT_TRUE(bottom.children().empty());

    GameObject& pair = world().createObject("pair");
    world().createObject("inner", &pair);
    GameObject* secondLast = bottom.parent();
    const std::size_t roots = world().roots().size();
    EXPECT_NE(thrown([&] { pair.setParent(secondLast); }).find(tooDeep), std::string::npos);
    EXPECT_EQ(pair.parent(), nullptr);
    EXPECT_NE(thrown([&] { world().instantiate(pair, secondLast); }).find(tooDeep), std::string::npos);
    EXPECT_EQ(world().roots().size(), roots) << "no copy is left behind";
    EXPECT_EQ(secondLast->children().size(), 1u);

    GameObject* thirdLast = secondLast->parent();
    EXPECT_EQ(world().instantiate(pair, thirdLast).path(), thirdLast->path() + "/pair");
    pair.setParent(thirdLast);
    EXPECT_EQ(pair.parent(), thirdLast);
}

TEST_F(DeepHierarchy, AnObjectCannotMoveIntoItsOwnSubtree) {
    GameObject& a = world().createObject("a");
    GameObject& b = world().createObject("b", &a);
    GameObject& c = world().createObject("c", &b);
    for (GameObject* inside : {&a, &b, &c})
        ASSERT_NE(thrown([&] { a.setParent(inside); }).find("own subtree"), std::string::npos) << inside->name();
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(c.path(), "a/b/c");
    EXPECT_EQ(world().roots().size(), 1u);
    c.setParent(&a);
    EXPECT_EQ(c.path(), "a/c");
}

// --- wide scenes ---------------------------------------------------------------------------

struct Pointer : Component {
    ObjectRef target;
    template <class V>
    void fields(V& v) {
        v("target", target);
    }
};

// `n` top-level objects, each pointing at the last one.
std::string wideScene(std::size_t n) {
    std::string s = R"({"objects": [)";
    const std::string last = "o" + std::to_string(n - 1);
    for (std::size_t i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string(R"({"name": "o)") + std::to_string(i) +
             R"(", "components": [{"type": "Pointer", "target": ")" + last + "\"}]}";
    return s + "]}";
}

// Times are compared with each other, never with a bound, so a slow machine
// does not matter; they are CPU times and the sizes take turns, so a busy one
// matters little:
// 16 times the objects cost 16 times the time when the work is linear (up to
// about 40 when other processes squeeze the larger one out of the caches),
// 100 times and more when a step grows with n².
constexpr std::size_t kSmall = 2000, kLarge = 32000;
constexpr double kLinearAtMost = 64;

// This thread's CPU time, not the wall clock: a test run shares the machine
// with other tests, and time spent waiting for a core is no one's work.
struct ThreadClock {
    using time_point = double;
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};

double seconds(double from, double to) { return to - from; }

class WideScene : public EngineFixture {
protected:
    WideScene() { registry.add<Pointer>("Pointer"); }

    // The fastest of a few runs of each step, for a scene of `n` objects.
    struct Cost {
        double first = 1e9, second = 1e9;
    };
    template <class Run>
    void compare(const char* firstStep, const char* secondStep, Run run) {
        Cost small, large;
        for (int turn = 0; turn < 5; ++turn) {
            run(kSmall, small);
            run(kLarge, large);
        }
        EXPECT_LT(large.first / small.first, kLinearAtMost)
            << firstStep << ": " << small.first << " s for " << kSmall << ", " << large.first << " s for " << kLarge;
        EXPECT_LT(large.second / small.second, kLinearAtMost)
            << secondStep << ": " << small.second << " s for " << kSmall << ", " << large.second << " s for " << kLarge;
    }
};

TEST_F(WideScene, LoadingAndReplacingGrowLinearlyWithTheNumberOfObjects) {
    scenes.add("empty", R"({"objects": []})");
    for (const std::size_t n : {kSmall, kLarge}) scenes.add("wide" + std::to_string(n), wideScene(n));
    ASSERT_TRUE(engine().loadSceneNow("wide" + std::to_string(kLarge)));
    EXPECT_EQ(world().roots().size(), kLarge);
    EXPECT_EQ(world().find("o0")->getComponent<Pointer>()->target.get(),
              world().find("o" + std::to_string(kLarge - 1)).get());
    compare("load", "replace", [&](std::size_t n, Cost& best) {
        const auto start = ThreadClock::now();
        EXPECT_TRUE(engine().loadSceneNow("wide" + std::to_string(n)));
        const auto loaded = ThreadClock::now();
        EXPECT_TRUE(engine().loadSceneNow("empty"));
        const auto replaced = ThreadClock::now();
        best.first = std::min(best.first, seconds(start, loaded));
        best.second = std::min(best.second, seconds(loaded, replaced));
    });
    EXPECT_EQ(world().roots().size(), 0u);
}

// The world's own part of a scene change, without the file: keeping the new
// scene's roots, and destroying a scene's roots.
TEST_F(WideScene, KeepingAndDestroyingRootsGrowLinearly) {
    compare("keep", "destroy", [&](std::size_t n, Cost& best) {
        std::vector<ObjectId> roots;
        for (std::size_t i = 0; i < n; ++i) roots.push_back(world().createObject("o").id());
        const auto start = ThreadClock::now();
        world().destroySceneObjects(roots);
        const auto kept = ThreadClock::now();
        EXPECT_EQ(world().roots().size(), n);
        const auto destroying = ThreadClock::now();
        world().destroySceneObjects();
        const auto destroyed = ThreadClock::now();
        EXPECT_TRUE(world().roots().empty());
        best.first = std::min(best.first, seconds(start, kept));
        best.second = std::min(best.second, seconds(destroying, destroyed));
    });
}

}  // namespace
}  // namespace enginetest
