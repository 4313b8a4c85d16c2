#include "platform/core/object_pool.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include <algorithm>
#include <string>

namespace platform {

void ObjectPool::awake() {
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
        for (int n = 0; n < items[i].capacity; ++n) makeCopy(i);
    }
}

GameObject& ObjectPool::makeCopy(std::size_t item) {
    GameObject& copy = world().instantiateInactive(*items[item].prefab);
    copies_[item].push_back(copy.id());
    return copy;
}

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
    const auto item = static_cast<std::size_t>(index);
    GameObject* copy = nullptr;
    for (const ObjectId id : copies_[item])
        if (GameObject* o = world().object(id); o && !o->activeSelf()) {
            copy = o;
            break;
        }
    if (!copy) {
        if (!items[item].grow) return nullptr;
        copy = &makeCopy(item);
    }
    copy->transform().setPosition(position);
    copy->transform().setRotation(rotation);
    copy->setActive(true);
    return copy;
}

bool ObjectPool::release(GameObject& object) {
    for (const auto& ids : copies_)
        if (std::find(ids.begin(), ids.end(), object.id()) != ids.end()) {
            object.setActive(false);
            return true;
        }
    engine().log().error("ObjectPool on \"" + gameObject().path() + "\": \"" + object.path() +
                         "\" was not taken from this pool");
    return false;
}

std::size_t ObjectPool::copies(std::string_view name) const {
    const int index = itemIndex(name);
    if (index < 0) return 0;
    return static_cast<std::size_t>(std::count_if(copies_[static_cast<std::size_t>(index)].begin(),
                                                  copies_[static_cast<std::size_t>(index)].end(),
                                                  [this](ObjectId id) { return world().object(id) != nullptr; }));
}

ObjectPool* ObjectPool::in(const World& world) {
    ObjectPool* found = nullptr;
    world.forEachActiveObject([&](GameObject& o) {
        if (found) return;
        if (auto* pool = o.getComponent<ObjectPool>(); pool && pool->isLive()) found = pool;
    });
    return found;
}

}  // namespace platform
