// A whole engine without devices, disk or Bullet: a fake physics world that
// records what the engine asks of it and reports contacts a test queues, an
// in-memory store and log, scenes from memory, and a Recorder component that
// writes every callback it gets to one shared trace as "object:callback".
#pragma once

#include "platform/core/engine.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace enginetest {

using namespace platform;

// Every Recorder callback, in the order the engine made them.
inline std::vector<std::string>& trace() {
    static std::vector<std::string> entries;
    return entries;
}

class Recorder : public Component {
public:
    // Scene-settable fields of each kind the loader and the copier know.
    std::string label;
    int count = 0;
    float speed = 0;
    bool flag = false;
    Vec3 offset{};
    ObjectRef target;
    CompRef<Recorder> peer;
    std::vector<ObjectRef> targets;

    // Runs inside every callback, after it is traced; lets a test act (or
    // throw) at an exact moment of the frame.
    std::function<void(Recorder&, std::string_view)> hook;

    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void onGUI() override { note("onGUI"); }
    void onSceneLoaded() override { note("onSceneLoaded"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void onApplicationQuit() override { note("onApplicationQuit"); }
    void onTriggerEnter(Collider& other) override { note("onTriggerEnter " + who(other.gameObject())); }
    void onTriggerStay(Collider& other) override { note("onTriggerStay " + who(other.gameObject())); }
    void onTriggerExit(Collider& other) override { note("onTriggerExit " + who(other.gameObject())); }
    void onCollisionEnter(const Collision& c) override { note("onCollisionEnter " + who(c.gameObject())); }
    void onCollisionStay(const Collision& c) override { note("onCollisionStay " + who(c.gameObject())); }
    void onCollisionExit(const Collision& c) override { note("onCollisionExit " + who(c.gameObject())); }

    void ping() { note("ping"); }
    void pong() { note("pong"); }
    void say(std::string text) { note("say " + std::move(text)); }
    void add(int n) { note("add " + std::to_string(n)); }
    void slid(Slider* sender) {
        note(sender ? "slid " + std::to_string(std::lround(sender->value * 100)) + "%" : "slid ?");
    }

    template <class V>
    void fields(V& v) {
        v("label", label);
        v("count", count);
        v("speed", speed);
        v("flag", flag);
        v("offset", offset);
        v("target", target);
        v("peer", peer);
        v("targets", targets);
    }
    template <class V>
    void methods(V& v) {
        v("ping", &Recorder::ping);
        v("pong", &Recorder::pong);
        v("say", &Recorder::say);
        v("add", &Recorder::add);
        v("slid", &Recorder::slid);
    }

private:
    static std::string who(const GameObject& o) { return o.name() + "#" + o.tag(); }
    void note(const std::string& what) {
        trace().push_back(gameObject().name() + ":" + what);
        if (hook) hook(*this, what);
    }
};

// The callbacks one object got, without the "object:" prefix.
inline std::vector<std::string> traceOf(std::string_view object) {
    const std::string prefix = std::string(object) + ":";
    std::vector<std::string> out;
    for (const auto& e : trace())
        if (e.starts_with(prefix)) out.push_back(e.substr(prefix.size()));
    return out;
}

// --- physics ------------------------------------------------------------------

struct PhysicsCall {
    enum class Op { Add, Remove, SetPose, AddForce, SetKind, SetVelocity, Step };
    Op op;
    BodyId body = kNoBody;
    Vec3 value{};
};

class FakePhysicsWorld;

// A ray the engine cast into the fake world.
struct RayQuery {
    Vec3 origin{};
    Vec3 direction{};
    float maxDistance = 0;
    std::uint32_t layerMask = 0;
};

// What the engine did to every physics world it made, across scene loads.
struct PhysicsRecord {
    std::vector<PhysicsCall> calls;
    std::vector<ContactEvent> nextContacts;  // reported after the next step
    std::optional<RayHit> nextRayHit;
    std::vector<RayQuery> rays;  // every ray cast, in order
    // When set, answers each ray instead of nextRayHit (e.g. by direction).
    std::function<std::optional<RayHit>(const RayQuery&)> answerRay;
    FakePhysicsWorld* current = nullptr;
    int worldsMade = 0;

    int count(PhysicsCall::Op op, BodyId body = kNoBody) const {
        int n = 0;
        for (const auto& c : calls)
            if (c.op == op && (body == kNoBody || c.body == body)) ++n;
        return n;
    }
};

// Bodies move only by their velocity (plus summed forces); no gravity and no
// collision detection: contacts are whatever the test queued.
class FakePhysicsWorld : public PhysicsWorld {
public:
    struct Body {
        BodyDesc desc;
        BodyKind kind = BodyKind::Static;
        Pose pose{};
        Vec3 velocity{};
        Vec3 force{};
        bool removed = false;
    };

    explicit FakePhysicsWorld(PhysicsRecord& record) : record_(record) {}
    ~FakePhysicsWorld() override {
        if (record_.current == this) record_.current = nullptr;
    }

    BodyId add(const BodyDesc& desc) override {
        const auto id = static_cast<BodyId>(bodies.size());
        bodies.push_back({desc, desc.kind, {desc.position, desc.rotation}, {}, {}, false});
        record_.calls.push_back({PhysicsCall::Op::Add, id, desc.position});
        return id;
    }
    void remove(BodyId b) override {
        EXPECT_FALSE(body(b).removed) << "body " << b << " removed twice";
        body(b).removed = true;
        record_.calls.push_back({PhysicsCall::Op::Remove, b, {}});
    }
    void setKind(BodyId b, BodyKind k) override {
        body(b).kind = k;
        record_.calls.push_back({PhysicsCall::Op::SetKind, b, {}});
    }
    BodyKind kind(BodyId b) const override { return body(b).kind; }
    void setPose(BodyId b, const Pose& p) override {
        body(b).pose = p;
        record_.calls.push_back({PhysicsCall::Op::SetPose, b, p.position});
    }
    Pose pose(BodyId b) const override { return body(b).pose; }
    void setVelocity(BodyId b, Vec3 v) override {
        body(b).velocity = v;
        record_.calls.push_back({PhysicsCall::Op::SetVelocity, b, v});
    }
    Vec3 velocity(BodyId b) const override { return body(b).velocity; }
    void addForce(BodyId b, Vec3 f) override {
        body(b).force += f;
        record_.calls.push_back({PhysicsCall::Op::AddForce, b, f});
    }
    void setDrag(BodyId b, float d) override { body(b).desc.drag = d; }
    float drag(BodyId b) const override { return body(b).desc.drag; }
    void setMass(BodyId b, float m) override { body(b).desc.mass = m; }
    void setUseGravity(BodyId b, bool g) override { body(b).desc.useGravity = g; }
    void setGravity(Vec3) override {}

    void step(float seconds) override {
        record_.calls.push_back({PhysicsCall::Op::Step, kNoBody, {seconds, 0, 0}});
        for (auto& b : bodies) {
            if (b.removed || b.kind != BodyKind::Dynamic) continue;
            b.velocity += b.force * (seconds / b.desc.mass);
            b.pose.position += b.velocity * seconds;
            b.force = {};
        }
        reported_ = std::move(record_.nextContacts);
        record_.nextContacts.clear();
    }
    std::span<const ContactEvent> contacts() const override { return reported_; }
    std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t mask) const override {
        const RayQuery query{origin, direction, maxDistance, mask};
        record_.rays.push_back(query);
        return record_.answerRay ? record_.answerRay(query) : record_.nextRayHit;
    }

    Body& body(BodyId b) { return bodies.at(b); }
    const Body& body(BodyId b) const { return bodies.at(b); }
    std::size_t liveBodies() const {
        std::size_t n = 0;
        for (const auto& b : bodies) n += b.removed ? 0 : 1;
        return n;
    }

    std::vector<Body> bodies;

private:
    PhysicsRecord& record_;
    std::vector<ContactEvent> reported_;
};

// Keeps the keys of every commit the store makes, so a test sees when writes
// become lasting.
class RecordingStoreBackend : public StoreBackend {
public:
    struct Commit {
        std::vector<std::string> keys;
        bool durable;
    };
    explicit RecordingStoreBackend(std::vector<Commit>& out) : out_(out) {}
    std::vector<StoredEntry> loadAll() override { return {}; }
    void commit(std::span<const StoredEntry> changed, bool durable) override {
        Commit c{{}, durable};
        for (const auto& e : changed) c.keys.push_back(e.key);
        out_.push_back(std::move(c));
    }

private:
    std::vector<Commit>& out_;
};

class FakeAppServices : public AppServices {
public:
    bool quitFlag = false;
    std::vector<std::string> urls;

    void quit() override { quitFlag = true; }
    bool quitRequested() const override { return quitFlag; }
    void openUrl(std::string_view url) override { urls.emplace_back(url); }
    RuntimePlatform platform() const override { return RuntimePlatform::LinuxPlayer; }
    std::string persistentDataPath() const override { return "/nonexistent/persistent"; }
    std::string dataPath() const override { return "/nonexistent/data"; }
};

}  // namespace enginetest

namespace platform {
inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
// Readable Java arguments in test failures: "text", null, 5.
inline void PrintTo(const JavaArg& a, std::ostream* os) {
    if (a.kind == JavaArg::Kind::Text) *os << '"' << a.text << '"';
    else if (a.kind == JavaArg::Kind::Null) *os << "null";
    else *os << a.number;
}
}  // namespace platform

namespace enginetest {

// Vectors equal to within float rounding of a few operations.
inline ::testing::AssertionResult near(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
    if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance &&
        std::abs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not "
                                         << ::testing::PrintToString(expected);
}

// An Android runtime that records every Java call and answers the one
// static field the SDK bridge reads with `activity` (none: no activity).
class RecordingInterop : public AndroidInterop {
public:
    struct Call {
        JavaObject target;
        std::string method;
        std::vector<JavaArg> args;
    };
    std::optional<JavaObject> activity = JavaObject{77};
    int activityReads = 0;
    std::vector<Call> calls;

    std::optional<JavaObject> getStaticObjectField(std::string_view className, std::string_view field) override {
        if (className != "com/velnor/app/VelnorPlayer" || field != "currentActivity") return std::nullopt;
        ++activityReads;
        return activity;
    }
    void callVoid(JavaObject target, std::string_view method, std::span<const JavaArg> args) override {
        calls.push_back({target, std::string(method), std::vector<JavaArg>(args.begin(), args.end())});
    }
    // The calls of one Java method, in order.
    std::vector<Call> callsOf(std::string_view method) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.method == method) out.push_back(c);
        return out;
    }
};

// --- the engine ------------------------------------------------------------------

inline constexpr double kFrame60 = 1.0 / 60.0;

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        trace().clear();
        registerCoreComponents(registry);
        registry.add<Recorder>("Recorder");
    }

    // Built on first use, so a test can register more types and scenes first
    // (and choose another physics world or game services).
    Engine& engine() {
        if (!engine_) {
            PhysicsFactory factory = [this]() -> std::unique_ptr<PhysicsWorld> {
                auto w = std::make_unique<FakePhysicsWorld>(physics);
                physics.current = w.get();
                ++physics.worldsMade;
                return w;
            };
            if (physicsFactory) factory = physicsFactory;
            engine_ = std::make_unique<Engine>(
                EngineServices{log, store, clock, app, registry, scenes, factory, 7, gameServices, interop});
        }
        return *engine_;
    }
    World& world() { return engine().world(); }
    FakePhysicsWorld& fakePhysics() { return *physics.current; }

    // Ends the engine as the application does at exit.
    void shutdown() { engine_.reset(); }

    void frames(int n, double seconds = kFrame60) {
        for (int i = 0; i < n; ++i) engine().frame(seconds);
    }

    // A live object with a Recorder whose hook is in place before awake().
    Recorder& spawn(const std::string& name, std::function<void(Recorder&, std::string_view)> hook = {},
                    GameObject* parent = nullptr) {
        GameObject& o = world().createObject(name, parent, true);
        auto& r = world().addComponent<Recorder>(o);
        r.hook = std::move(hook);
        world().activate(o);
        return r;
    }

    // A contact between two colliders, reported after the next physics step.
    void queueContact(const Collider& a, const Collider& b, ContactEvent::Phase phase, bool trigger) {
        ContactEvent e;
        e.phase = phase;
        e.trigger = trigger;
        e.a = a.body();
        e.b = b.body();
        e.userA = a.id().pack();
        e.userB = b.id().pack();
        physics.nextContacts.push_back(e);
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries)
            if (e.isError) out.push_back(e.text);
        return out;
    }
    std::vector<std::string> debugLines() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries)
            if (!e.isError) out.push_back(e.text);
        return out;
    }

    MemoryLog log;
    std::vector<RecordingStoreBackend::Commit> commits;
    SettingsStore store{std::make_unique<RecordingStoreBackend>(commits)};
    ManualWallClock clock{date::local_days{date::year{2024} / 3 / 1}};
    FakeAppServices app;
    ComponentRegistry registry;
    MemorySceneSource scenes;
    PhysicsRecord physics;
    // Set before the first engine() call: a real physics world instead of
    // the fake one (fakePhysics() is then unusable), and game services.
    PhysicsFactory physicsFactory;
    GameServices* gameServices = nullptr;
    // Set before the first engine() call: where Java's messages come from.
    AndroidInterop* interop = nullptr;

private:
    std::unique_ptr<Engine> engine_;  // last: goes first
};

}  // namespace enginetest
