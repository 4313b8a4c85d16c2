// The World owns every object and component of the running game: the loaded
// scene, the objects that survive scene changes, and the scene's templates.
//
// It runs the lifecycle callbacks that follow from structural changes
// (awake, onEnable, onDisable, onDestroy) and keeps the lists the frame
// passes walk. Destruction is immediate for the game (the object can no
// longer be found or resolved and its components are disabled at once) and
// the memory is released at the end of the frame, so no pass ever walks
// freed memory.
//
// No object has more than kMaxDepth levels of parents, itself included, and
// no object is its own ancestor: creating or moving an object that would
// break this is a scene error. Walks over a hierarchy use an explicit stack,
// never the call stack.
#pragma once

#include "platform/core/component.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/handle.h"
#include "platform/core/refs.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Engine;
class Log;

class World {
public:
    // Far deeper than any scene needs (the shipped ones have 5 levels).
    static constexpr std::size_t kMaxDepth = 256;

    World(Engine& engine, const ComponentRegistry& registry, Log& log);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Engine& engine() const { return engine_; }
    const ComponentRegistry& registry() const { return registry_; }

    // --- creation ---------------------------------------------------------
    // A new, active object. Unless `building`, it is live at once; a building
    // object (and its subtree) waits for activate() so that its fields can be
    // set before awake(). A parent kMaxDepth levels deep is a scene error.
    GameObject& createObject(std::string name, GameObject* parent = nullptr, bool building = false);
    GameObject& createTemplate(std::string name, GameObject* parent = nullptr);
    Component& addComponent(GameObject& object, const ComponentType& type);
    template <class T>
    T& addComponent(GameObject& object) {
        const ComponentType* type = registry_.of<T>();
        if (!type) throwSceneError("component type is not registered");
        return static_cast<T&>(addComponent(object, *type));
    }
    // Ends the building state of a subtree: awake / onEnable in depth-first order.
    void activate(GameObject& root);
    // Copies an object (a template or a live one) with its children and
    // component fields; references inside the copied hierarchy point to the copy.
    // A copy that would not fit under `parent` (kMaxDepth) is a scene error.
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& original, Vec3 position, Quat rotation);
    // A copy whose root is switched off, at the original's world pose: none
    // of its components wakes until the copy is first activated.
    GameObject& instantiateInactive(const GameObject& original);
    // Copies of a whole scene (the hierarchies under `roots` and `templates`),
    // made together, so that a reference from any of them to any other points
    // to its copy. Not hidden: the roots are building scene objects (for
    // activate()) and the templates are templates, as a scene file's build
    // makes them. Hidden: all of them templates that no lookup, walk or scene
    // change finds, kept only to be copied again (destroy() removes them).
    struct SceneCopy {
        std::vector<ObjectId> roots;
        std::vector<ObjectId> templates;
    };
    SceneCopy copyScene(const std::vector<ObjectId>& roots, const std::vector<ObjectId>& templates, bool hidden);

    // --- lookup -------------------------------------------------------------
    GameObject* object(ObjectId id) const;  // nothing once destroyed
    // Nothing once destroyed. Inline: every frame pass asks it for every entry.
    Component* component(ComponentId id) const {
        if (id.index >= components_.size()) return nullptr;
        const ComponentSlot& slot = components_[id.index];
        if (slot.generation != id.generation || !slot.component || slot.component->destroyed_) return nullptr;
        // A destroyed object takes its components with it at once, not at release.
        return slot.component->object_->destroyed_ ? nullptr : slot.component;
    }
    // First active object with that name / tag, in scene order.
    ObjectRef find(std::string_view name) const;
    ObjectRef findWithTag(std::string_view tag) const;
    // "root/child" among the scene's objects, or among the templates.
    GameObject* findByPath(std::string_view path, bool inTemplates = false) const;
    const std::vector<ObjectId>& roots() const { return roots_; }
    const std::vector<ObjectId>& templateRoots() const { return templates_; }

    // --- destruction ---------------------------------------------------------
    void destroy(GameObject& object);
    void destroy(Component& component);
    void dontDestroyOnLoad(GameObject& object);
    bool isPersistent(const GameObject& object) const;
    // Scene change: every object and template that does not survive it,
    // except those in `keep` (the scene being loaded).
    void destroySceneObjects(const std::vector<ObjectId>& keep = {});
    // End of frame: onDestroy and release of everything destroyed.
    void releaseDestroyed();

    // --- lifecycle, for GameObject and Component --------------------------------
    // Refuses (scene error, nothing changed) a move under the object's own
    // subtree or one that makes the hierarchy deeper than kMaxDepth.
    void reparent(GameObject& o, GameObject* newParent);
    void refresh(GameObject& root);
    void refresh(Component& component);

    // --- frame passes ----------------------------------------------------------
    const std::vector<ComponentId>& updateList() const { return updateList_; }
    const std::vector<ComponentId>& lateUpdateList() const { return lateList_; }
    const std::vector<ComponentId>& guiList() const { return guiList_; }
    // Components that became live and wait for start(); the engine drains it.
    std::vector<ComponentId>& pendingStarts() { return pendingStarts_; }
    void markStarted(Component& c) { c.started_ = true; }
    bool hasStarted(const Component& c) const { return c.started_; }

    // Calls f() and turns an exception into one error-log line naming the
    // component, the callback and the object.
    template <class F>
    void guarded(Component& c, const char* callback, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            logCallbackError(c, callback, e.what());
        }
    }
    void logCallbackError(const Component& c, const char* callback, const char* what);

    // A stable copy of a text, for reference labels in error messages.
    const char* intern(std::string_view text);

    // Depth-first over the scene's live objects.
    template <class F>
    void forEachActiveObject(F&& f) const {
        for (std::size_t i = 0; i < roots_.size(); ++i)
            if (GameObject* o = object(roots_[i]))
                walk(
                    *o, [this](ObjectId id) { return object(id); },
                    [&](GameObject& c, std::size_t) {
                        if (!c.activeSelf() || c.isDestroyed()) return Step::Skip;
                        f(c);
                        return Step::Enter;
                    });
    }

private:
    friend class GameObject;  // parent links reach objects that are destroyed but not yet released
    struct ObjectSlot {
        std::unique_ptr<GameObject> object;
        std::uint32_t generation = 0;
    };
    struct ComponentSlot {
        Component* component = nullptr;
        std::uint32_t generation = 0;
    };

    // What a walk does at an object: go into its children, pass them by, or end the walk.
    enum class Step { Enter, Skip, Stop };
    struct WalkFrame {
        ObjectId object;
        std::size_t next;  // index of the next child to visit
    };

    // Depth-first from `root` (depth 1). visit(o, depth) runs before o's
    // children, leave(o) after them if visit entered them; child(id) resolves
    // a child id, or gives nothing to pass it by. Children are read by index
    // as the walk reaches them, so callbacks may add children. The stack is
    // shared by nested walks (a callback may walk too) and keeps its
    // capacity, so a walk allocates nothing once warm.
    template <class Child, class Visit, class Leave>
    void walk(GameObject& root, Child&& child, Visit&& visit, Leave&& leave) const {
        const std::size_t base = walkStack_.size();
        struct Unwind {
            std::vector<WalkFrame>& stack;
            std::size_t base;
            ~Unwind() { stack.resize(base); }
        } unwind{walkStack_, base};
        Step step = visit(root, std::size_t{1});
        if (step == Step::Enter) walkStack_.push_back({root.id(), 0});
        while (walkStack_.size() > base && step != Step::Stop) {
            WalkFrame& top = walkStack_.back();
            GameObject* o = slotObject(top.object);
            if (o && top.next < o->children_.size()) {
                GameObject* c = child(o->children_[top.next++]);
                if (!c) continue;
                step = visit(*c, walkStack_.size() - base + 1);
                if (step == Step::Enter) walkStack_.push_back({c->id(), 0});
                continue;
            }
            walkStack_.pop_back();
            if (o) leave(*o);
        }
    }
    template <class Child, class Visit>
    void walk(GameObject& root, Child&& child, Visit&& visit) const {
        walk(root, child, visit, [](GameObject&) {});
    }

    // `listed`: a top-level object goes among roots() or templateRoots().
    GameObject& newObject(std::string name, GameObject* parent, bool building, bool isTemplate, bool listed = true);
    GameObject* slotObject(ObjectId id) const;
    GameObject* findInTree(GameObject& o, std::string_view name, bool byTag) const;
    std::size_t heightOf(const GameObject& o) const;  // levels in o's subtree, o included
    void requireRoom(const GameObject* parent, std::size_t height, const std::string& what) const;
    void markDestroyed(GameObject& o);
    void release(GameObject& o, bool detachFromParent);
    void releaseComponent(Component& c);
    GameObject& copyHierarchy(const GameObject& original);
    // Live: a building scene object; Template: a template; Hidden: a template
    // that no lookup finds.
    enum class CopyAs { Live, Template, Hidden };
    GameObject& copyTree(const GameObject& original, CopyAs as, RefRemap& remap,
                         std::vector<std::pair<const Component*, Component*>>& pairs);
    void detach(GameObject& o);

    Engine& engine_;
    const ComponentRegistry& registry_;
    Log& log_;
    std::vector<ObjectSlot> objects_;
    std::vector<std::uint32_t> freeObjects_;
    std::vector<ComponentSlot> components_;
    std::vector<std::uint32_t> freeComponents_;
    std::vector<ObjectId> roots_;
    std::vector<ObjectId> templates_;
    std::vector<ObjectId> persistent_;
    std::vector<ObjectId> destroyQueue_;
    std::size_t destroyHead_ = 0;  // next of destroyQueue_ to release
    bool topLevelStale_ = false;   // roots_ / templates_ hold released ids
    std::vector<ComponentId> componentDestroyQueue_;
    std::vector<GameObject*> destroyStack_;  // destroy()'s walk, empty between calls
    std::vector<Component*> disabling_;      // destroy()'s components to disable, per nested call
    std::vector<ComponentId> updateList_, lateList_, guiList_, pendingStarts_;
    std::set<std::string, std::less<>> labels_;
    mutable std::vector<WalkFrame> walkStack_;
};

}  // namespace platform
