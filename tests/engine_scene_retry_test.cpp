// Loading the scene that is already loaded (a retry) copies the scene as its
// file built it, instead of reading and parsing the file again: the same
// objects, values, references and callbacks as a first load.
#include "support/engine_fixture.h"

#include <sstream>

namespace enginetest {
namespace {

constexpr const char* kLevel = R"({
  "objects": [
    {"name": "gamemanager",
     "components": [{"type": "Recorder", "label": "gm", "target": "Canvas/panel/countdown",
                     "peer": "playerbody", "targets": ["playerbody", "Canvas", "template:dart"]}]},
    {"name": "Canvas",
     "children": [{"name": "panel", "active": false,
                   "children": [{"name": "countdown", "components": [{"type": "Recorder", "label": "cd",
                                                                     "target": "template:dart/tip"}]}]}]},
    {"name": "playerbody", "tag": "Player", "layer": 8,
     "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "components": [
       {"type": "Recorder", "label": "player", "count": -4, "speed": 0.5, "flag": true, "offset": [0, -1, 0.25],
        "target": "gamemanager"},
       {"type": "Rigidbody", "mass": 3, "isKinematic": true},
       {"type": "BoxCollider", "size": [0.5, 0.5, 0.5], "enabled": false}]}],
  "templates": [{"name": "dart", "components": [{"type": "Recorder", "label": "dart", "target": "template:dart/tip"}],
                 "children": [{"name": "tip"}]}]})";

constexpr const char* kOther = R"({"objects": [{"name": "menu", "components": [{"type": "Recorder", "label": "m"}]}]})";

// Counts the scene files read.
class CountingSource : public SceneSource {
public:
    explicit CountingSource(const SceneSource& inner) : inner_(inner) {}
    std::optional<std::string> read(std::string_view name, std::string& error) const override {
        ++reads;
        return inner_.read(name, error);
    }
    bool contains(std::string_view name) const override { return inner_.contains(name); }
    std::string describe(std::string_view name) const override { return inner_.describe(name); }
    const std::vector<std::string>& buildOrder() const override { return inner_.buildOrder(); }
    mutable int reads = 0;

private:
    const SceneSource& inner_;
};

// Where a reference leads: the path of a live scene object or template that
// a lookup by that path finds too, or what is wrong with it.
std::string where(const World& world, const GameObject* target) {
    if (!target) return "none";
    const bool isTemplate = target->isTemplate();
    const std::string path = target->path();
    if (world.findByPath(path, isTemplate) != target) return "stale:" + path;
    return (isTemplate ? "template:" : "") + path;
}

// Everything the file sets, object by object in scene order.
std::string dump(const World& world) {
    std::ostringstream out;
    std::vector<const GameObject*> stack;
    auto visit = [&](const std::vector<ObjectId>& tops) {
        for (auto it = tops.rbegin(); it != tops.rend(); ++it)
            if (const GameObject* o = world.object(*it)) stack.push_back(o);
        while (!stack.empty()) {
            const GameObject* o = stack.back();
            stack.pop_back();
            const Transform& t = o->transform();
            out << where(world, o) << " tag=" << o->tag() << " layer=" << o->layer() << " active=" << o->activeSelf()
                << " at=" << t.localPosition.x << "," << t.localPosition.y << "," << t.localPosition.z
                << " rot=" << t.localRotation.x << "," << t.localRotation.y << "," << t.localRotation.z << ","
                << t.localRotation.w << " scale=" << t.localScale.x << "\n";
            for (const auto& c : o->components()) {
                out << "  " << c->type().name << " enabled=" << c->enabled();
                if (const auto* r = dynamic_cast<const Recorder*>(c.get())) {
                    out << " label=" << r->label << " count=" << r->count << " speed=" << r->speed
                        << " flag=" << r->flag << " offset=" << r->offset.y
                        << " target=" << where(world, r->target.get())
                        << " peer=" << where(world, r->peer ? &r->peer->gameObject() : nullptr) << " targets=";
                    for (const ObjectRef& ref : r->targets) out << where(world, ref.get()) << ";";
                }
                out << "\n";
            }
            const auto& kids = o->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (const GameObject* k = world.object(*it)) stack.push_back(k);
        }
    };
    visit(world.roots());
    visit(world.templateRoots());
    return out.str();
}

// Counts its instances, kept copies included.
struct Counted : Component {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    template <class V>
    void fields(V&) {}
};

class SceneRetry : public EngineFixture {
protected:
    void SetUp() override {
        registry.add<Counted>("Counted");
        scenes.add("level", kLevel);
        scenes.add("other", kOther);
        scenes.add("a", R"({"objects": [{"name": "a", "components": [{"type": "Counted"}]}]})");
        scenes.add("b", R"({"objects": [{"name": "b", "components": [{"type": "Counted"}, {"type": "Counted"}]}]})");
    }
};

TEST_F(SceneRetry, ARetryGivesWhatTheFirstLoadGaveAndReadsNoFile) {
    CountingSource counted(scenes);
    PhysicsFactory factory = [this]() -> std::unique_ptr<PhysicsWorld> {
        auto w = std::make_unique<FakePhysicsWorld>(physics);
        physics.current = w.get();
        return w;
    };
    Engine e(EngineServices{log, store, clock, app, registry, counted, factory, 7});
    ASSERT_TRUE(e.loadSceneNow("level")) << ::testing::PrintToString(errors());
    const std::string first = dump(e.world());
    const std::vector<std::string> firstCallbacks = trace();
    EXPECT_EQ(counted.reads, 1);

    // Play changes the live scene; a retry starts from the file's scene.
    e.frame(kFrame60);
    GameObject* player = e.world().find("playerbody").get();
    player->transform().localPosition = {9, 9, 9};
    player->getComponent<Recorder>()->count = 77;
    e.world().find("Canvas")->findChild("panel")->setActive(true);
    e.frame(kFrame60);

    for (int retry = 0; retry < 3; ++retry) {
        trace().clear();
        ASSERT_TRUE(e.loadSceneNow("level"));
        EXPECT_EQ(dump(e.world()), first) << "retry " << retry;
        // Woken and enabled in the same order; the old scene's callbacks come first.
        std::vector<std::string> woke;
        for (const std::string& entry : trace())
            if (entry.find(":awake") != std::string::npos || entry.find(":onEnable") != std::string::npos ||
                entry.find(":onSceneLoaded") != std::string::npos)
                woke.push_back(entry);
        std::vector<std::string> firstWoke;
        for (const std::string& entry : firstCallbacks)
            if (entry.find(":awake") != std::string::npos || entry.find(":onEnable") != std::string::npos ||
                entry.find(":onSceneLoaded") != std::string::npos)
                firstWoke.push_back(entry);
        EXPECT_EQ(woke, firstWoke) << "retry " << retry;
        e.frame(kFrame60);
    }
    EXPECT_EQ(counted.reads, 1) << "a retry read the scene file";

    // Another scene is read; the first one is then read again when it comes back.
    ASSERT_TRUE(e.loadSceneNow("other"));
    ASSERT_TRUE(e.loadSceneNow("level"));
    EXPECT_EQ(counted.reads, 3);
    EXPECT_EQ(dump(e.world()), first);
}

TEST_F(SceneRetry, TheKeptSceneIsFoundByNoLookupAndDoesNotPileUp) {
    ASSERT_TRUE(engine().loadSceneNow("level"));
    for (int i = 0; i < 5; ++i) {
        frames(2);
        ASSERT_TRUE(engine().loadSceneNow("level"));
    }
    EXPECT_EQ(world().roots().size(), 3u);
    EXPECT_EQ(world().templateRoots().size(), 1u);
    int live = 0;
    world().forEachActiveObject([&](GameObject&) { ++live; });
    EXPECT_EQ(live, 3);  // gamemanager, Canvas and playerbody: the panel is off
    // Only the live scene's recorders get callbacks, none of the kept copy's.
    trace().clear();
    frames(1);
    ASSERT_FALSE(trace().empty());
    for (const std::string& entry : trace())
        EXPECT_TRUE(entry.starts_with("gamemanager:") || entry.starts_with("playerbody:")) << entry;
    // Going from scene to scene keeps one scene at a time: the one live, and its copy.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(engine().loadSceneNow(i % 2 ? "b" : "a"));
        ASSERT_TRUE(engine().loadSceneNow(i % 2 ? "b" : "a"));
        frames(1);
        EXPECT_EQ(Counted::alive, i % 2 ? 4 : 2) << i;
    }
    ASSERT_TRUE(engine().loadSceneNow("level"));
    frames(1);
    EXPECT_EQ(Counted::alive, 0);
    // A scene that fails to load leaves the kept one in place.
    scenes.add("broken", "{ not json");
    EXPECT_FALSE(engine().loadSceneNow("broken"));
    ASSERT_TRUE(engine().loadSceneNow("level"));
    EXPECT_EQ(world().roots().size(), 3u);
}

}  // namespace
}  // namespace enginetest
