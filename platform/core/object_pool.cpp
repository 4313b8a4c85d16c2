/*
 * Keeps a list of copies for each item, by handle, and hands them out by switching them on and
 * off. No free list exists: a copy is free when its handle still resolves and the object is itself
 * inactive. Each entry also counts its takes, which lets a delayed release tell whether the copy
 * is still on the take it was meant for. Lookups find nothing until awake() has filled the lists.
 */
#include "platform/core/object_pool.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include <algorithm>
#include <string>

namespace platform {

void ObjectPool::awake() {
    // One list per item, even for an item without a template, so that items and copies_ share an
    // index.
    copies_.assign(items.size(), {});
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].prefab) {
            engine().log().error("ObjectPool on \"" + gameObject().path() + "\": item " + std::to_string(i) +
                                 " has no template");
            continue;
        }
        // Room for the copies a grow adds later, so a take that grows makes
        // only the copy itself.
        copies_[i].reserve(static_cast<std::size_t>(std::max(items[i].capacity, 0)) + 8);
        // A negative capacity makes no copies here and counts as zero in the reserve above.
        for (int n = 0; n < items[i].capacity; ++n) makeCopy(i);
    }
}

// The append can move the list's entries, so no Copy pointer or reference into this list may be
// kept across a call.
GameObject& ObjectPool::makeCopy(std::size_t item) {
    GameObject& copy = world().instantiateInactive(*items[item].prefab);
    copies_[item].push_back({copy.id()});
    return copy;
}

// The first item with a matching template name wins, so a later item of the same name cannot be
// reached by name. The bound on copies_ gives -1 before awake() or for items appended after it,
// where takeItem would index past the end.
int ObjectPool::itemIndex(std::string_view name) const {
    for (std::size_t i = 0; i < items.size() && i < copies_.size(); ++i)
        if (const GameObject* prefab = items[i].prefab.get(); prefab && prefab->name() == name)
            return static_cast<int>(i);
    return -1;
}

GameObject* ObjectPool::take(std::string_view name, Vec3 position, Quat rotation) {
    const int index = itemIndex(name);
    if (index < 0) {
        engine().log().error("ObjectPool on \"" + gameObject().path() + "\": no item \"" + logValue(name) + "\"");
        return nullptr;
    }
    return takeItem(static_cast<std::size_t>(index), position, rotation);
}

int ObjectPool::itemOf(const GameObject& prefab) const {
    for (std::size_t i = 0; i < items.size() && i < copies_.size(); ++i)
        if (items[i].prefab.get() == &prefab) return static_cast<int>(i);
    return -1;
}

GameObject* ObjectPool::takeCopyOf(const GameObject& prefab, Vec3 position, Quat rotation) {
    const int index = itemOf(prefab);
    return index < 0 ? nullptr : takeItem(static_cast<std::size_t>(index), position, rotation);
}

// Uses the first free copy in list order. Entries of destroyed copies stay in the list but resolve
// to null and are passed over, so they are never handed out again.
GameObject* ObjectPool::takeItem(std::size_t item, Vec3 position, Quat rotation) {
    GameObject* copy = nullptr;
    Copy* entry = nullptr;
    for (Copy& c : copies_[item])
        if (GameObject* o = world().object(c.id); o && !o->activeSelf()) {
            copy = o;
            entry = &c;
            break;
        }
    if (!copy) {
        if (!items[item].grow) return nullptr;
        copy = &makeCopy(item);
        // Fetched after makeCopy, which has just appended the new copy's entry at the end.
        entry = &copies_[item].back();
    }
    // Counted before the copy wakes: its onEnable may already ask for a release.
    ++entry->takes;
    // The pose is set while the copy is still off, so its onEnable sees the new place and not the
    // one from the last take.
    copy->transform().setPosition(position);
    copy->transform().setRotation(rotation);
    // Component code runs in here and may take from this same item and grow its list, so entry
    // must not be used afterwards.
    copy->setActive(true);
    return copy;
}

ObjectPool::Copy* ObjectPool::findCopy(ObjectId id) {
    for (auto& list : copies_)
        for (Copy& c : list)
            if (c.id == id) return &c;
    return nullptr;
}

// Releasing a copy that is already off changes nothing in the pool's records and still returns
// true.
bool ObjectPool::release(GameObject& object) {
    if (findCopy(object.id())) {
        object.setActive(false);
        return true;
    }
    engine().log().error("ObjectPool on \"" + gameObject().path() + "\": \"" + object.path() +
                         "\" was not taken from this pool");
    return false;
}

void ObjectPool::releaseLater(GameObject& copy, float seconds) {
    const Copy* entry = findCopy(copy.id());
    if (!entry) {
        engine().log().error("ObjectPool on \"" + gameObject().path() + "\": \"" + copy.path() +
                             "\" was not taken from this pool");
        return;
    }
    Engine& e = engine();
    // The current take count travels with the request, and releaseTake compares it when the time
    // comes.
    e.scheduler().releaseLater(id(), copy.id(), entry->takes, e.scaledNowNs() + delayToNs(seconds));
}

void ObjectPool::releaseTake(GameObject& copy, std::uint32_t take) {
    // If a copy is released early from take 3 and handed out again as take 4, the request for take
    // 3 finds 4 here and leaves the copy on.
    if (const Copy* entry = findCopy(copy.id()); entry && entry->takes == take && copy.activeSelf())
        copy.setActive(false);
}

// Destroyed copies are left out because their handles no longer resolve; an unknown name gives 0.
std::size_t ObjectPool::copies(std::string_view name) const {
    const int index = itemIndex(name);
    if (index < 0) return 0;
    const auto& list = copies_[static_cast<std::size_t>(index)];
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [this](const Copy& c) { return world().object(c.id) != nullptr; }));
}

ObjectPool* ObjectPool::in(const World& world) {
    ObjectPool* found = nullptr;
    world.forEachActiveObject([&](GameObject& o) {
        // The callback cannot end the walk, so it skips the remaining objects once a pool is
        // found, which keeps the first.
        if (found) return;
        if (auto* pool = o.getComponent<ObjectPool>(); pool && pool->isLive()) found = pool;
    });
    return found;
}

ObjectPool* ObjectPool::holding(const World& world, const GameObject& copy) {
    ObjectPool* found = nullptr;
    world.forEachActiveObject([&](GameObject& o) {
        if (found) return;
        if (auto* pool = o.getComponent<ObjectPool>(); pool && pool->isLive() && pool->findCopy(copy.id()))
            found = pool;
    });
    return found;
}

GameObject& spawnCopy(World& world, const GameObject& prefab, Vec3 position, Quat rotation) {
    // Found first and taken after the walk: a take switches objects on.
    ObjectPool* pool = nullptr;
    world.forEachActiveObject([&](GameObject& o) {
        if (pool) return;
        if (auto* p = o.getComponent<ObjectPool>(); p && p->isLive() && p->holdsTemplate(prefab)) pool = p;
    });
    // Only the first pool holding the template is asked: if it has no free copy and may not grow,
    // a new instance is made without trying other pools.
    if (pool)
        if (GameObject* copy = pool->takeCopyOf(prefab, position, rotation)) return *copy;
    return world.instantiate(prefab, position, rotation);
}

}  // namespace platform
