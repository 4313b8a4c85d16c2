/*
 * Owns the game objects and takes their components from creation to release. Objects and
 * components are found through slots whose generation rises at each release, so an id kept too
 * long resolves to null and not to the slot's next user. Creation links an object into the tree,
 * and refresh() runs awake, onEnable and onDisable as the active state asks. Destruction has two
 * stages: destroy() marks and queues, and releaseDestroyed() later runs onDestroy, frees the
 * memory and compacts the lists. In between, slotObject() still finds a marked object while
 * object() does not.
 */
#include "platform/core/world.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

#include <algorithm>

namespace platform {

GameObject* resolveObject(const World* world, ObjectId id) { return world ? world->object(id) : nullptr; }
Component* resolveComponent(const World* world, ComponentId id) { return world ? world->component(id) : nullptr; }

void throwSceneError(const std::string& what) { throw SceneError(what); }

ObjectRef::ObjectRef(GameObject* object)
    : world_(object ? &object->world() : nullptr), id_(object ? object->id() : ObjectId{}) {}

GameObject& ObjectRef::require() const {
    if (GameObject* o = get()) return *o;
    // A failed find() sets label_, so the error can name what was looked for; a reference without
    // one can only be reported as unset or destroyed.
    if (label_) throwSceneError(std::string("missing object \"") + label_ + "\"");
    throwSceneError("missing object (unset or destroyed reference)");
}

World::World(Engine& engine, const ComponentRegistry& registry, Log& log)
    : engine_(engine), registry_(registry), log_(log) {
    objects_.reserve(1024);
    freeObjects_.reserve(1024);
    components_.reserve(4096);
    freeComponents_.reserve(4096);
    updateList_.reserve(1024);
    lateList_.reserve(256);
    guiList_.reserve(256);
    pendingStarts_.reserve(1024);
    destroyQueue_.reserve(256);
    componentDestroyQueue_.reserve(256);
    destroyStack_.reserve(64);
    disabling_.reserve(256);
    walkStack_.reserve(kMaxDepth);
}

World::~World() {
    // Teardown in reverse of creation: everything is destroyed, then released.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (GameObject* o = object(*it)) destroy(*o);
    for (auto it = templates_.rbegin(); it != templates_.rend(); ++it)
        if (GameObject* o = slotObject(*it)) destroy(*o);
    releaseDestroyed();
}

// --- creation ------------------------------------------------------------------

GameObject& World::newObject(std::string name, GameObject* parent, bool building, bool isTemplate, bool listed) {
    // Checked before a slot is taken, so the exception leaves the world as it was.
    if (parent) requireRoom(parent, 1, name);
    std::uint32_t index;
    if (!freeObjects_.empty()) {
        index = freeObjects_.back();
        freeObjects_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(objects_.size());
        objects_.push_back({});
    }
    // This reference holds only until objects_ grows again; the object itself is on the heap and
    // stays at its address.
    ObjectSlot& slot = objects_[index];
    const ObjectId id{index, slot.generation};
    slot.object = std::make_unique<GameObject>(*this, id, std::move(name));
    GameObject& o = *slot.object;
    o.isTemplate_ = isTemplate || (parent && parent->isTemplate_);
    o.building_ = building;
    // An object with no parent and without `listed` is in neither top-level list. copyTree() makes
    // the roots of hidden copies this way, so their ids must be kept by whoever asked for them.
    if (parent) {
        o.parent_ = parent->id();
        parent->children_.push_back(id);
    } else if (listed) {
        (o.isTemplate_ ? templates_ : roots_).push_back(id);
    }
    return o;
}

GameObject& World::createObject(std::string name, GameObject* parent, bool building) {
    return newObject(std::move(name), parent, building, false);
}

GameObject& World::createTemplate(std::string name, GameObject* parent) {
    return newObject(std::move(name), parent, false, true);
}

Component& World::addComponent(GameObject& object, const ComponentType& type) {
    std::unique_ptr<Component> owned = type.create();
    Component& c = *owned;
    std::uint32_t index;
    if (!freeComponents_.empty()) {
        index = freeComponents_.back();
        freeComponents_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(components_.size());
        components_.push_back({});
    }
    // The slot only points at the component; the object's components_ owns it. It is filled before
    // refresh(), so that callbacks can already resolve the id.
    components_[index].component = &c;
    c.id_ = {index, components_[index].generation};
    c.object_ = &object;
    c.type_ = &type;
    c.casts_ = &type.casts;
    object.components_.push_back(std::move(owned));
    if (type.callbacks & kHasUpdate) updateList_.push_back(c.id_);
    if (type.callbacks & kHasLateUpdate) lateList_.push_back(c.id_);
    if (type.callbacks & kHasGui) guiList_.push_back(c.id_);
    // Comes last, because awake and onEnable may run inside it and must find the component
    // attached and listed.
    refresh(c);
    return c;
}

void World::activate(GameObject& root) {
    // Clears building_ in the whole tree before refresh() runs the first callback, so that an
    // awake does not meet a part of its own tree still marked as being built.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->building_ = false;
        for (const ObjectId child : o->children_)
            if (GameObject* c = slotObject(child)) stack.push_back(c);
    }
    refresh(root);
}

// Copied as a root and attached afterwards: a copy placed inside its own
// original must not find itself among the children it is copying.
GameObject& World::copyHierarchy(const GameObject& original) {
    RefRemap remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    GameObject& copy = copyTree(original, CopyAs::Live, remap, pairs);
    for (const auto& [from, to] : pairs) to->type_->copyFields(*from, *to, remap);
    return copy;
}

World::SceneCopy World::copyScene(const std::vector<ObjectId>& roots, const std::vector<ObjectId>& templates,
                                  bool hidden) {
    // All the trees share one remap and one list of pairs, and fields are copied only after the
    // last tree is built, so that a reference from one root to another, or to a template, can be
    // mapped to the copy.
    RefRemap remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    SceneCopy out;
    out.roots.reserve(roots.size());
    out.templates.reserve(templates.size());
    for (const ObjectId id : roots)
        if (const GameObject* o = slotObject(id); o && !o->destroyed_)
            out.roots.push_back(copyTree(*o, hidden ? CopyAs::Hidden : CopyAs::Live, remap, pairs).id());
    for (const ObjectId id : templates)
        if (const GameObject* o = slotObject(id); o && !o->destroyed_)
            out.templates.push_back(copyTree(*o, hidden ? CopyAs::Hidden : CopyAs::Template, remap, pairs).id());
    remap.index();
    for (const auto& [from, to] : pairs) to->type_->copyFields(*from, *to, remap);
    return out;
}

GameObject& World::copyTree(const GameObject& original, CopyAs as, RefRemap& remap,
                            std::vector<std::pair<const Component*, Component*>>& pairs) {
    const bool isTemplate = as != CopyAs::Live;
    std::vector<GameObject*> copies;  // copies[d]: the copy at depth d + 1 of the branch being copied
    walk(
        *slotObject(original.id()),
        [this](ObjectId id) {
            GameObject* c = slotObject(id);
            return c && !c->destroyed_ ? c : nullptr;
        },
        [&](GameObject& from, std::size_t depth) {
            // Depth is 1 at the root, whose copy gets no parent here. For A with children B and D,
            // and C under B, the depths run 1, 2, 3, 2: at D the array is cut to two entries,
            // entry 0 is still A's copy, and D's copy replaces B's.
            GameObject& to = newObject(from.name(), depth > 1 ? copies[depth - 2] : nullptr, as == CopyAs::Live,
                                       isTemplate, as != CopyAs::Hidden);
            copies.resize(depth);
            copies[depth - 1] = &to;
            to.tag_ = from.tag_;
            to.layer_ = from.layer_;
            to.activeSelf_ = from.activeSelf_;
            to.transform_.localPosition = from.transform_.localPosition;
            to.transform_.localRotation = from.transform_.localRotation;
            to.transform_.localScale = from.transform_.localScale;
            remap.objects.emplace_back(from.id(), to.id());
            for (const auto& c : from.components_) {
                if (c->destroyed_) continue;
                // addComponent() already refreshes the copy, so the enabled flag set after it
                // counts from the next refresh, such as the one activate() makes.
                Component& copy = addComponent(to, *c->type_);
                copy.enabled_ = c->enabled_;
                remap.components.emplace_back(c->id(), copy.id());
                pairs.emplace_back(c.get(), &copy);
            }
            return Step::Enter;
        });
    return *copies.front();
}

GameObject& World::instantiate(const GameObject& original, GameObject* parent) {
    // reparent() makes the same test, but by then the copy would exist, and a throw would leave it
    // behind as a root.
    if (parent) requireRoom(parent, heightOf(original), original.name());
    GameObject* root = &copyHierarchy(original);
    if (parent) {
        reparent(*root, parent);
    } else {
        // Without a parent the copy takes the original's position() and rotation() as its local
        // values. Under a parent it keeps the original's local ones, so it is placed relative to
        // the new parent.
        root->transform_.localPosition = original.transform().position();
        root->transform_.localRotation = original.transform().rotation();
    }
    activate(*root);
    return *root;
}

GameObject& World::instantiate(const GameObject& original, Vec3 position, Quat rotation) {
    GameObject& root = copyHierarchy(original);
    root.transform_.localPosition = position;
    root.transform_.localRotation = rotation;
    activate(root);
    return root;
}

GameObject& World::instantiateInactive(const GameObject& original) {
    GameObject& root = copyHierarchy(original);
    // Set before activate(), whose refresh asks whether each object is active in the hierarchy.
    root.activeSelf_ = false;
    root.transform_.localPosition = original.transform().position();
    root.transform_.localRotation = original.transform().rotation();
    activate(root);
    return root;
}

// --- lookup ----------------------------------------------------------------------

GameObject* World::slotObject(ObjectId id) const {
    if (id.index >= objects_.size()) return nullptr;
    const ObjectSlot& slot = objects_[id.index];
    // A slot at generation 3 moves to 4 on release, so an id with generation 3 then gives null
    // even when a new object sits there. An object marked destroyed but not yet released is still
    // returned.
    return slot.generation == id.generation ? slot.object.get() : nullptr;
}

GameObject* World::object(ObjectId id) const {
    GameObject* o = slotObject(id);
    return o && !o->destroyed_ ? o : nullptr;
}

GameObject* World::findInTree(GameObject& o, std::string_view key, bool byTag) const {
    GameObject* hit = nullptr;
    walk(
        o, [this](ObjectId id) { return object(id); },
        [&](GameObject& x, std::size_t) {
            // Skip leaves out the children as well: nothing under an inactive object is found,
            // even if it is active itself.
            if (!x.activeSelf() || x.destroyed_) return Step::Skip;
            if (byTag ? x.tag() == key : x.name() == key) {
                hit = &x;
                return Step::Stop;
            }
            return Step::Enter;
        });
    return hit;
}

std::size_t World::heightOf(const GameObject& o) const {
    std::size_t height = 0;
    walk(
        *slotObject(o.id()), [this](ObjectId id) { return slotObject(id); },
        [&](GameObject&, std::size_t depth) {
            height = std::max(height, depth);
            return Step::Enter;
        });
    return height;
}

void World::requireRoom(const GameObject* parent, std::size_t height, const std::string& what) const {
    std::size_t depth = 0;
    // Counts the parent and its ancestors, and stops once past the limit, as the answer is then
    // known. A parent on level 3 and a tree of height 2 need 5 levels.
    for (const GameObject* p = parent; p && depth <= kMaxDepth; p = p->parent()) ++depth;
    if (depth + height > kMaxDepth)
        throwSceneError("\"" + what + "\" under \"" + parent->path() + "\" would be nested deeper than " +
                        std::to_string(kMaxDepth) + " levels");
}

ObjectRef World::find(std::string_view name) const {
    for (const ObjectId id : roots_)
        if (GameObject* o = object(id))
            if (GameObject* hit = findInTree(*o, name, false)) return ObjectRef(hit);
    // A miss still returns a reference, empty but labelled with the name for require() to report.
    // The label is a bare pointer, so the text is interned in the world; the cast is needed
    // because intern() may add to labels_.
    return ObjectRef(this, ObjectId{}, const_cast<World*>(this)->intern(name));
}

ObjectRef World::findWithTag(std::string_view tag) const {
    for (const ObjectId id : roots_)
        if (GameObject* o = object(id))
            if (GameObject* hit = findInTree(*o, tag, true)) return ObjectRef(hit);
    const std::string label = "tagged " + std::string(tag);
    return ObjectRef(this, ObjectId{}, const_cast<World*>(this)->intern(label));
}

GameObject* World::findByPath(std::string_view path, bool inTemplates) const {
    const auto& tops = inTemplates ? templates_ : roots_;
    GameObject* current = nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? path.size() - start : slash - start);
        // Takes the first match at each level and does not go back: of two siblings named A, only
        // the first is searched for A/B. Inactive objects match too, unlike in find().
        GameObject* next = nullptr;
        for (const ObjectId id : current ? current->children_ : tops)
            if (GameObject* o = inTemplates ? slotObject(id) : object(id); o && o->name() == part) {
                next = o;
                break;
            }
        if (!next) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        // For "Menu/Play" the slash is at 4 and the next part starts at 5. A path that ends in a
        // slash asks for one more part, with an empty name.
        start = slash + 1;
    }
    return current;
}

const char* World::intern(std::string_view text) {
    auto it = labels_.find(text);
    if (it == labels_.end()) it = labels_.emplace(text).first;
    return it->c_str();
}

// --- lifecycle -----------------------------------------------------------------

void World::refresh(Component& c) {
    GameObject& o = *c.object_;
    // awake runs once, at the first refresh that finds the object active, even when the component
    // is disabled.
    if (o.activeInHierarchy() && !c.awoken_ && !c.destroyed_) {
        // Set before the call, so that a refresh from inside awake does not run it again; live_
        // below follows the same rule.
        c.awoken_ = true;
        guarded(c, "awake", [&] { c.awake(); });
    }
    // Worked out after awake, which may have disabled or destroyed the component.
    const bool shouldLive = !c.destroyed_ && c.enabled_ && o.activeInHierarchy();
    if (shouldLive && !c.live_) {
        c.live_ = true;
        guarded(c, "onEnable", [&] { c.onEnable(); });
        if (!c.started_) pendingStarts_.push_back(c.id_);
    } else if (!shouldLive && c.live_) {
        c.live_ = false;
        guarded(c, "onDisable", [&] { c.onDisable(); });
    }
}

void World::refresh(GameObject& root) {
    walk(
        root, [this](ObjectId id) { return slotObject(id); },
        [this](GameObject& o, std::size_t) {
            // Indexes, not iterators: callbacks may add components or children.
            for (std::size_t i = 0; i < o.components_.size(); ++i) refresh(*o.components_[i]);
            return Step::Enter;
        });
}

void World::reparent(GameObject& o, GameObject* newParent) {
    if (newParent) {
        // Walks up from the new parent; meeting o there would close a loop. This and the depth
        // test come before detach(), so a throw leaves o where it was.
        for (const GameObject* p = newParent; p; p = p->parent())
            if (p == &o)
                throwSceneError("\"" + o.path() + "\" cannot move into its own subtree (under \"" + newParent->path() +
                                "\")");
        requireRoom(newParent, heightOf(o), o.name());
    }
    detach(o);
    if (newParent) {
        o.parent_ = newParent->id();
        newParent->children_.push_back(o.id());
    } else {
        o.parent_ = {};
        (o.isTemplate_ ? templates_ : roots_).push_back(o.id());
    }
}

void World::detach(GameObject& o) {
    auto drop = [&](std::vector<ObjectId>& v) { v.erase(std::remove(v.begin(), v.end(), o.id()), v.end()); };
    // Looked up with slotObject(), so that a parent already marked destroyed still has the child
    // taken off its list.
    if (GameObject* p = slotObject(o.parent_)) drop(p->children_);
    else {
        drop(roots_);
        drop(templates_);
    }
    o.parent_ = {};
}

void World::logCallbackError(const Component& c, const char* callback, const char* what) {
    log_.error(c.type().name + "." + callback + " on \"" + c.gameObject().path() + "\": " + what);
}

// --- destruction -----------------------------------------------------------------

void World::markDestroyed(GameObject& o) {
    // A child destroyed earlier is not entered, as its own destroy() has marked its subtree.
    walk(
        o,
        [this](ObjectId id) {
            GameObject* c = slotObject(id);
            return c && !c->destroyed_ ? c : nullptr;
        },
        [](GameObject& x, std::size_t) {
            x.destroyed_ = true;
            return Step::Enter;
        });
}

void World::destroy(GameObject& o) {
    // Destroying an object again before its release does nothing, so it is queued once.
    if (o.destroyed_) return;
    // Disable first, while the subtree can still be resolved by its callbacks.
    // The lists are the world's, kept from call to call; a callback that
    // destroys more works above this call's part of them.
    const std::size_t liveBase = disabling_.size();
    destroyStack_.push_back(&o);
    while (!destroyStack_.empty()) {
        GameObject* cur = destroyStack_.back();
        destroyStack_.pop_back();
        for (const auto& c : cur->components_)
            if (c->live_) disabling_.push_back(c.get());
        for (const ObjectId child : cur->children_)
            if (GameObject* ch = slotObject(child)) destroyStack_.push_back(ch);
    }
    markDestroyed(o);
    const std::size_t liveEnd = disabling_.size();
    for (std::size_t i = liveBase; i < liveEnd; ++i) {
        Component* c = disabling_[i];
        c->live_ = false;
        guarded(*c, "onDisable", [&] { c->onDisable(); });
    }
    disabling_.resize(liveBase);
    // Only the top of the subtree is queued; release() takes everything below it along.
    destroyQueue_.push_back(o.id());
}

void World::destroy(Component& c) {
    if (c.destroyed_) return;
    c.destroyed_ = true;
    if (c.live_) {
        c.live_ = false;
        guarded(c, "onDisable", [&] { c.onDisable(); });
    }
    componentDestroyQueue_.push_back(c.id_);
}

void World::dontDestroyOnLoad(GameObject& object) {
    GameObject* root = &object;
    while (GameObject* p = root->parent()) root = p;
    // The root is what gets recorded, since destroySceneObjects() tests roots only: keeping a
    // child keeps its whole tree.
    if (!isPersistent(*root)) persistent_.push_back(root->id());
}

bool World::isPersistent(const GameObject& object) const {
    return std::find(persistent_.begin(), persistent_.end(), object.id()) != persistent_.end();
}

void World::destroySceneObjects(const std::vector<ObjectId>& keep) {
    // Marked by slot, not searched: a scene may have a great many roots.
    std::vector<bool> keptSlots(objects_.size());
    for (const ObjectId id : keep)
        if (slotObject(id)) keptSlots[id.index] = true;
    // Asked only of ids that resolve, so the slot's object is the kept one.
    auto kept = [&](ObjectId id) { return id.index < keptSlots.size() && keptSlots[id.index]; };
    // Works on a copy, since an onDisable may create objects and so append to roots_. Roots added
    // that way are not destroyed by this pass.
    const std::vector<ObjectId> roots = roots_;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (GameObject* o = object(*it); o && !isPersistent(*o) && !kept(*it)) destroy(*o);
    const std::vector<ObjectId> templates = templates_;
    for (auto it = templates.rbegin(); it != templates.rend(); ++it)
        if (GameObject* o = slotObject(*it); o && !kept(*it)) destroy(*o);
    releaseDestroyed();
}

void World::releaseComponent(Component& c) {
    // A component that never awoke gets no onDestroy. The callback runs while the slot still holds
    // the component; then the generation rises and the index is free for reuse.
    if (c.awoken_) guarded(c, "onDestroy", [&] { c.onDestroy(); });
    ComponentSlot& slot = components_[c.id_.index];
    slot.component = nullptr;
    ++slot.generation;
    freeComponents_.push_back(c.id_.index);
}

void World::release(GameObject& root, bool detachFromParent) {
    // The last callback runs as the walk leaves an object, after its children, so the subtree is
    // freed from the leaves up.
    walk(
        root, [this](ObjectId id) { return slotObject(id); }, [](GameObject&, std::size_t) { return Step::Enter; },
        [&](GameObject& o) {
            for (auto& c : o.components_) releaseComponent(*c);
            // Only now: every onDestroy of the subtree saw the object in its place.
            if (&o == &root && detachFromParent) {
                // Only the root is taken off its parent's list; the lists below it are freed
                // together with the objects that hold them.
                if (GameObject* p = slotObject(o.parent_)) {
                    auto& siblings = p->children_;
                    siblings.erase(std::remove(siblings.begin(), siblings.end(), o.id()), siblings.end());
                } else {
                    topLevelStale_ = true;  // dropped from roots_ / templates_ once the queue is done
                }
            }
            const ObjectId id = o.id();
            ObjectSlot& slot = objects_[id.index];
            ++slot.generation;
            freeObjects_.push_back(id.index);
            std::unique_ptr<GameObject> dead = std::move(slot.object);
            (void)dead;  // freed here, after its components' onDestroy
        });
}

void World::releaseDestroyed() {
    if (componentDestroyQueue_.empty() && destroyHead_ == destroyQueue_.size()) return;
    // Components removed on their own.
    while (!componentDestroyQueue_.empty()) {
        const ComponentId id = componentDestroyQueue_.back();
        componentDestroyQueue_.pop_back();
        // The component may have gone with its object since it was queued; the generation then no
        // longer matches.
        if (id.index >= components_.size() || components_[id.index].generation != id.generation) continue;
        Component* c = components_[id.index].component;
        if (!c) continue;
        GameObject& owner = *c->object_;
        // onDestroy runs first, then the erase below frees the component; there c is only
        // compared, not read.
        releaseComponent(*c);
        auto& list = owner.components_;
        list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }), list.end());
    }
    // Whole objects, first destroyed first; onDestroy may destroy more (or
    // release the rest itself, in a nested call), so loop until quiet.
    while (destroyHead_ < destroyQueue_.size()) {
        // The head moves on before the release, so a nested call starts with the next entry and
        // not this one. That call empties the queue and sets the head back to 0, and the loop here
        // then ends unless more has been queued since.
        const ObjectId id = destroyQueue_[destroyHead_++];
        GameObject* o = slotObject(id);
        if (!o) continue;
        persistent_.erase(std::remove(persistent_.begin(), persistent_.end(), id), persistent_.end());
        release(*o, true);
    }
    destroyQueue_.clear();
    destroyHead_ = 0;
    if (topLevelStale_) {
        // One pass for any number of released roots; the others keep their order.
        auto released = [this](ObjectId id) { return slotObject(id) == nullptr; };
        roots_.erase(std::remove_if(roots_.begin(), roots_.end(), released), roots_.end());
        templates_.erase(std::remove_if(templates_.begin(), templates_.end(), released), templates_.end());
        topLevelStale_ = false;
    }
    auto alive = [this](const ComponentId id) { return component(id) != nullptr; };
    auto compact = [&](std::vector<ComponentId>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](ComponentId id) { return !alive(id); }), v.end());
    };
    // The callback lists keep their order; only ids that no longer resolve are dropped.
    compact(updateList_);
    compact(lateList_);
    compact(guiList_);
}

}  // namespace platform
