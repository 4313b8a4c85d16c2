// The engine: owns the world of objects and runs frames in the order written
// down in component.h. It is driven from outside, one frame() call per frame,
// by the desktop loop or the headless runner, and reaches the machine only
// through the services it is given.
#pragma once

#include "platform/core/android_interop.h"
#include "platform/core/app_services.h"
#include "platform/core/clock.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_services.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/physics_scene.h"
#include "platform/core/pointer_router.h"
#include "platform/core/random.h"
#include "platform/core/scene_fade.h"
#include "platform/core/scene_source.h"
#include "platform/core/scheduler.h"
#include "platform/core/settings_store.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"
#include "platform/core/world.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct EngineServices {
    Log& log;
    SettingsStore& store;
    WallClock& clock;
    AppServices& app;
    const ComponentRegistry& registry;
    const SceneSource& scenes;
    PhysicsFactory physics;
    std::uint64_t seed = 1;
    GameServices* gameServices = nullptr;  // none: nobody is ever signed in
    AndroidInterop* interop = nullptr;     // none: no messages from Java
};

class Engine {
public:
    explicit Engine(const EngineServices& services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One whole frame of `realSeconds` of real time.
    void frame(double realSeconds);

    // Loads a scene now (start-up and tests); false, with the reasons logged,
    // when it cannot be loaded, and the current scene stays. The latest scene
    // read from its file is kept as built (hidden, never live), so that
    // loading it again (a retry) copies that instead of reading and parsing
    // the file: the same objects and values in the same order.
    bool loadSceneNow(std::string_view name);
    // Loads a scene at the end of this frame, replacing the current one.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    const std::string& sceneName() const { return sceneName_; }
    // Scenes loaded so far (a retry of the same scene counts too).
    std::uint64_t sceneLoads() const { return sceneLoads_; }
    // Whether a scene of that name can be found, without loading it.
    bool hasScene(std::string_view name) const { return services_.scenes.contains(name); }
    int sceneBuildIndex() const;

    // Calls a method by name on the first component of `target` that has it.
    // An unknown method is an error-log line; false when nothing was called.
    bool callMethod(GameObject& target, std::string_view method, const MethodArgs& args = {});
    // Destroys now (delay 0) or after `delaySeconds` of scaled time.
    void destroy(GameObject& object, float delaySeconds = 0);
    // Tells every live component that the application quits.
    void applicationQuit();

    World& world() { return *world_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    PhysicsScene& physics() { return *physics_; }
    Scheduler& scheduler() { return scheduler_; }
    Log& log() { return services_.log; }
    SettingsStore& store() { return services_.store; }
    WallClock& clock() { return services_.clock; }
    AppServices& app() { return services_.app; }
    Random& random() { return random_; }
    GameServices& gameServices() { return services_.gameServices ? *services_.gameServices : noGameServices_; }
    Tweens& tweens() { return tweens_; }
    // Scene changes behind a cover; the engine loads the scene once covered.
    SceneFade& fade() { return fade_; }

    std::int64_t scaledNowNs() const { return scaledNs_; }
    std::int64_t realNowNs() const { return realNs_; }

private:
    void runStarts();
    void runPass(const std::vector<ComponentId>& list, void (Component::*callback)(), const char* name);
    void deliverMessages(double realSeconds);
    void finishScene(const std::string& name, const std::vector<ObjectId>& roots);
    // Calls `callback` on every live component of the scene's active objects.
    void broadcast(void (Component::*callback)(), const char* name);
    void dropPrototype();

    EngineServices services_;
    Random random_;
    Time time_;
    Input input_;
    Scheduler scheduler_;
    Tweens tweens_;
    SceneFade fade_;
    NullGameServices noGameServices_;
    FixedStepper stepper_;
    std::unique_ptr<World> world_;
    std::unique_ptr<PhysicsScene> physics_;
    std::string sceneName_;
    std::uint64_t sceneLoads_ = 0;
    World::SceneCopy prototype_;  // the scene below as its file built it
    std::string prototypeScene_;
    std::string pendingScene_;
    bool hasPendingScene_ = false;
    std::int64_t scaledNs_ = 0, realNs_ = 0;
    float recentDeltas_[8] = {};
    std::uint64_t deltaCursor_ = 0;
    PointerRouter pointer_;
};

}  // namespace platform
