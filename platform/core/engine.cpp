/*
 * Builds the world and its physics scene, advances them one frame at a time and swaps scenes.
 * frame() fixes the clocks first, because the later stages read the delta and the two nanosecond
 * totals, then takes messages, starts, physics, input, the update passes and delayed work in that
 * order. Scene requests made during a frame just record a name, and the load runs at the frame's
 * end, when no pass is walking the component lists. Callbacks may create or destroy objects, so
 * lists hold ids that are looked up again right before use.
 */
#include "platform/core/engine.h"

#include "platform/core/scene_loader.h"

#include <algorithm>

namespace platform {

Engine::Engine(const EngineServices& services)
    : services_(services),
      random_(services.seed),
      world_(std::make_unique<World>(*this, services.registry, services.log)),
      physics_(std::make_unique<PhysicsScene>(*world_, services.physics)) {}

// Members are destroyed in reverse order of declaration, which would take physics_ before world_;
// the explicit reset turns that round.
Engine::~Engine() {
    // Objects go first: their colliders still talk to the physics scene.
    world_.reset();
}

void Engine::frame(double realSeconds) {
    // 0. time
    ++time_.frameCount;
    log().setFrame(time_.frameCount);
    // A time scale is data (scenes, scripts): whatever it holds, a frame adds
    // between 0 and kMaxScaledFrameSeconds of game time.
    const double product = realSeconds * time_.timeScale;
    // A NaN product fails the comparison and becomes 0, as does a negative one; infinity is cut to
    // the cap.
    const double scaled = product > 0 ? std::min(product, kMaxScaledFrameSeconds) : 0.0;
    time_.unscaledDeltaTime = static_cast<float>(realSeconds);
    time_.deltaTime = static_cast<float>(scaled);
    // Totals are kept as whole nanoseconds and the seconds derived from them, so rounding errors
    // of small deltas do not pile up in a floating-point sum over a long run.
    realNs_ += secondsToNs(realSeconds);
    scaledNs_ += secondsToNs(scaled);
    time_.time = static_cast<double>(scaledNs_) * 1e-9;
    time_.realtimeSinceStartup = static_cast<double>(realNs_) * 1e-9;
    // A ring of the last 8 deltas. The cursor moves on before the count is taken, so there is at
    // least one sample to divide by: on the third frame it is 3 and slots 0 to 2 are averaged,
    // while the ninth frame overwrites slot 0.
    recentDeltas_[deltaCursor_++ % 8] = time_.deltaTime;
    const auto samples = static_cast<std::size_t>(std::min<std::uint64_t>(deltaCursor_, 8));
    float sum = 0;
    for (std::size_t i = 0; i < samples; ++i) sum += recentDeltas_[i];
    time_.smoothDeltaTime = sum / static_cast<float>(samples);

    // 1. messages, 2. start
    deliverMessages(realSeconds);
    runStarts();

    // 3. physics
    const int steps = stepper_.advance(scaled, time_.fixedDeltaTime);
    for (int i = 0; i < steps; ++i) physics_->step(time_.fixedDeltaTime);

    // 4. input
    input_.applyQueued();
    pointer_.route(*world_, input_, tweens_);

    // 5. update
    runPass(world_->updateList(), &Component::update, "update");

    // 6. delayed calls, then routines and tweens
    scheduler_.runDue(*world_, scaledNs_);
    // Routines get both clocks, scaled and real, so a wait can be measured on either one.
    scheduler_.runRoutines(*world_, scaledNs_, realNs_);
    tweens_.update(*world_, time_.deltaTime, time_.unscaledDeltaTime);

    // 7. late update, 8. GUI
    runPass(world_->lateUpdateList(), &Component::lateUpdate, "lateUpdate");
    runPass(world_->guiList(), &Component::onGUI, "onGUI");

    // 9. end of frame
    world_->releaseDestroyed();
    store().endFrame();
    // The fade runs on unscaled time, so a time scale of 0 cannot freeze the cover. loadScene()
    // just records the name here, and the block below picks it up in the same frame.
    if (auto covered = fade_.update(time_.unscaledDeltaTime)) loadScene(*covered);
    if (hasPendingScene_) {
        // Cleared before the load: a loadScene() call from an object waking in the new scene then
        // stays pending for the next frame, and a load that fails is not tried again.
        hasPendingScene_ = false;
        loadSceneNow(pendingScene_);
        // What the load wrote (old objects going, new ones waking) is this
        // frame's too: a kill in the next frame must not lose it.
        store().endFrame();
    }
}

void Engine::deliverMessages(double realSeconds) {
    AndroidInterop* interop = services_.interop;
    if (!interop) return;
    interop->tick(realSeconds);
    for (const JavaMessage& m : interop->inbox().take()) {
        // The receiver is asked for again with each message, so a change made by one message's
        // handler applies to the next. Refused messages are logged and dropped, not put back.
        const auto& receiver = interop->messageReceiver();
        if (!receiver || !receiver->accepts(m)) {
            const std::string why = !receiver ? "no receiver is set"
                                    : m.object != receiver->object
                                        ? "Java's messages go to \"" + receiver->object + "\""
                                        : "not a method Java may call";
            log().error("message " + logValue(m.method) + " for \"" + logValue(m.object) + "\" refused: " + why);
            continue;
        }
        GameObject* target = world_->find(m.object).get();
        if (!target) {
            log().error("message " + logValue(m.method) + " for \"" + logValue(m.object) +
                        "\" dropped: no such object");
            continue;
        }
        callMethod(*target, m.method, MethodArgs{m.text, true, nullptr});
    }
}

// Starts the components that were waiting when the call began. Entries are read by index, since a
// start() may append to the list and move its storage. The first `count` entries are erased at the
// end, including those skipped as dead, not live or already started.
void Engine::runStarts() {
    auto& pending = world_->pendingStarts();
    const std::size_t count = pending.size();  // later arrivals start next frame
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = world_->component(pending[i]);
        if (!c || !c->isLive() || world_->hasStarted(*c)) continue;
        // Marked before the call, so a second entry for the same component is skipped and nothing
        // touches the component after its own start() may have destroyed it.
        world_->markStarted(*c);
        world_->guarded(*c, "start", [&] { c->start(); });
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
}

void Engine::runPass(const std::vector<ComponentId>& list, void (Component::*callback)(), const char* name) {
    // The size is taken once, so components appended by a callback are not visited in this pass.
    // One destroyed by an earlier callback no longer resolves from its id and is skipped.
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = world_->component(list[i]);
        if (!c || !c->isLive() || !world_->hasStarted(*c)) continue;
        world_->guarded(*c, name, [&] { (c->*callback)(); });
    }
}

// The new scene is built beside the current one, which is destroyed once the new one is known to
// be good; a failed read or build therefore returns with the old scene still in place.
bool Engine::loadSceneNow(std::string_view name) {
    World::SceneCopy scene;
    if (prototypeScene_ == name && !prototypeScene_.empty()) {
        // Loaded before: a copy of it as its file built it, with no file and no JSON.
        scene = world_->copyScene(prototype_.roots, prototype_.templates, false);
    } else {
        std::string error;
        const auto text = services_.scenes.read(name, error);
        if (!text) {
            log().error("scene \"" + logValue(name) + "\" cannot be loaded: " + error);
            return false;
        }
        SceneBuild build = buildScene(*world_, services_.scenes.describe(name), *text);
        if (!build.errors.empty()) {
            for (const auto& e : build.errors) log().error(e);
            log().error("scene \"" + logValue(name) + "\" was not loaded");
            world_->releaseDestroyed();
            return false;
        }
        // The old prototype is given up after the build has succeeded, so a failed load leaves it
        // usable. The new one is copied before any root is activated, while the values are still
        // those from the file.
        dropPrototype();
        prototype_ = world_->copyScene(build.roots, build.templates, true);
        prototypeScene_ = std::string(name);
        scene.roots = std::move(build.roots);
        scene.templates = std::move(build.templates);
    }
    // Templates are kept along with the roots, or the clean-up of the old scene would take them
    // too: 3 roots and 2 templates make 5 ids to spare.
    std::vector<ObjectId> keep = scene.roots;
    keep.insert(keep.end(), scene.templates.begin(), scene.templates.end());
    world_->destroySceneObjects(keep);
    finishScene(std::string(name), scene.roots);
    return true;
}

// The copy and its name are cleared together, so the name never vouches for objects that are gone.
// Ids that no longer resolve are passed over.
void Engine::dropPrototype() {
    for (const auto* list : {&prototype_.roots, &prototype_.templates})
        for (const ObjectId id : *list)
            if (GameObject* o = world_->object(id)) world_->destroy(*o);
    prototype_ = {};
    prototypeScene_.clear();
}

// The resets come before activation, so they cannot wipe what waking objects set up, and the name
// is set early so that their callbacks already see the new scene. onSceneLoaded goes out after the
// loop over the roots; templates are not activated.
void Engine::finishScene(const std::string& name, const std::vector<ObjectId>& roots) {
    physics_->reset();
    stepper_.reset();
    pointer_.reset();
    sceneName_ = name;
    ++sceneLoads_;
    // Before the scene's own lines, so a run's path through the scenes reads from the log.
    log().debug("scene \"" + logValue(name) + "\" loaded");
    for (const ObjectId id : roots)
        if (GameObject* o = world_->object(id)) world_->activate(*o);
    broadcast(&Component::onSceneLoaded, "onSceneLoaded");
}

void Engine::broadcast(void (Component::*callback)(), const char* name) {
    world_->forEachActiveObject([&](GameObject& o) {
        // Unlike runPass(), the size is read again on each turn, so a component added to this
        // object by a callback is reached too if it is live.
        for (std::size_t i = 0; i < o.components().size(); ++i) {
            Component& c = *o.components()[i];
            if (c.isLive()) world_->guarded(c, name, [&] { (c.*callback)(); });
        }
    });
}

// The last request in a frame wins. The name is not checked here; an unknown one shows up as a
// logged error when the load is tried.
void Engine::loadScene(std::string_view name) {
    pendingScene_ = std::string(name);
    hasPendingScene_ = true;
}

void Engine::loadScene(int buildIndex) {
    const auto& order = services_.scenes.buildOrder();
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= order.size()) {
        log().error("scene build index " + std::to_string(buildIndex) + " does not exist");
        return;
    }
    loadScene(order[static_cast<std::size_t>(buildIndex)]);
}

// Gives -1 for a scene outside the build order, a value loadScene(int) refuses with a log line.
int Engine::sceneBuildIndex() const {
    const auto& order = services_.scenes.buildOrder();
    const auto it = std::find(order.begin(), order.end(), sceneName_);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

bool Engine::callMethod(GameObject& target, std::string_view method, const MethodArgs& args) {
    for (std::size_t i = 0; i < target.components().size(); ++i) {
        Component& c = *target.components()[i];
        // Skips components the world no longer knows. Being live is not required, so a method on
        // an inactive component can still be called.
        if (!world_->component(c.id())) continue;
        const int index = c.type().methodIndex(method);
        if (index < 0) continue;
        const MethodInfo& m = c.type().methods[static_cast<std::size_t>(index)];
        world_->guarded(c, m.name.c_str(), [&] { m.invoke(c, args); });
        return true;
    }
    log().error("no method \"" + logValue(method) + "\" on object \"" + logValue(target.path()) + "\"");
    return false;
}

void Engine::destroy(GameObject& object, float delaySeconds) {
    if (delaySeconds <= 0) return world_->destroy(object);
    // The id is stored, not the reference, because the object may be gone before the delay ends.
    // The due time is on the scaled clock, so a time scale of 0 holds it back.
    scheduler_.destroyLater(object.id(), scaledNs_ + delayToNs(delaySeconds));
}

void Engine::applicationQuit() {
    broadcast(&Component::onApplicationQuit, "onApplicationQuit");
    // Flushed after the broadcast, so settings written by the quit callbacks are included.
    store().flush();
}

}  // namespace platform
