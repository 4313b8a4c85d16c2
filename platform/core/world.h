// The World owns every object and component of the running game: the loaded
// scene, the objects that survive scene changes, and the scene's templates.
//
// It runs the lifecycle callbacks that follow from structural changes
// (awake, onEnable, onDisable, onDestroy) and keeps the lists the frame
// passes walk. Destruction is immediate for the game (the object can no
// longer be found or resolved and its components are disabled at once) and
// the memory is released at the end of the frame, so no pass ever walks
// freed memory.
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
    World(Engine& engine, const ComponentRegistry& registry, Log& log);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Engine& engine() const { return engine_; }
    const ComponentRegistry& registry() const { return registry_; }

    // --- creation ---------------------------------------------------------
    // A new, active object. Unless `building`, it is live at once; a building
    // object (and its subtree) waits for activate() so that its fields can be
    // set before awake().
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
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& original, Vec3 position, Quat rotation);
    // A copy whose root is switched off, at the original's world pose: none
    // of its components wakes until the copy is first activated.
    GameObject& instantiateInactive(const GameObject& original);

    // --- lookup -------------------------------------------------------------
    GameObject* object(ObjectId id) const;       // nothing once destroyed
    Component* component(ComponentId id) const;  // nothing once destroyed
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
            if (GameObject* o = object(roots_[i])) walkActive(*o, f);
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

    template <class F>
    void walkActive(GameObject& o, F& f) const {
        if (!o.activeSelf() || o.isDestroyed()) return;
        f(o);
        for (std::size_t i = 0; i < o.children().size(); ++i)
            if (GameObject* c = object(o.children()[i])) walkActive(*c, f);
    }

    GameObject& newObject(std::string name, GameObject* parent, bool building, bool isTemplate);
    GameObject* slotObject(ObjectId id) const;
    GameObject* findInTree(GameObject& o, std::string_view name, bool byTag) const;
    void markDestroyed(GameObject& o);
    void release(GameObject& o, bool detachFromParent);
    void releaseComponent(Component& c);
    GameObject& copyHierarchy(const GameObject& original);
    void copyTree(const GameObject& from, GameObject* parent, RefRemap& remap,
                  std::vector<std::pair<const Component*, Component*>>& pairs, GameObject*& root);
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
    std::vector<ComponentId> componentDestroyQueue_;
    std::vector<ComponentId> updateList_, lateList_, guiList_, pendingStarts_;
    std::set<std::string, std::less<>> labels_;
};

}  // namespace platform
