// A pool of ready-made copies of template objects, so that objects a scene
// fires again and again are switched on and off instead of made and destroyed.
//
// The scene lists the items: a template, how many copies to make and whether
// the pool may make more when none is free:
//     {"type": "ObjectPool", "items": [{"template": "template:shot", "capacity": 8, "grow": true}]}
// The copies are made, switched off, when the pool's object first wakes (as
// the scene loads). take() places a free copy and switches it on, so its
// components get onEnable at every take (awake and start only at the first);
// release() switches it off again. Once every copy exists, neither allocates.
// A copy that someone destroys is simply gone from the pool.
//
// Objects that come and go at events (an effect at a hit) ask spawnCopy()
// for a copy of their template: from the pool when it has an item for that
// template, else a new instance. A pooled copy with a lifetime gives itself
// back with releaseLater() at every take instead of being destroyed.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

class Scheduler;

class ObjectPool : public Component {
public:
    struct Item {
        ObjectRef prefab;   // the object copied; its name is the item's name
        int capacity = 0;   // copies made as the scene loads
        bool grow = false;  // one more copy when a take finds none free

        template <class V>
        void fields(V& v) {
            v("template", prefab);
            v("capacity", capacity);
            v("grow", grow);
        }
    };

    std::vector<Item> items;

    void awake() override;

    // A free copy of the item named `name`, placed at the world pose and
    // switched on; nothing when none is free and the item may not grow, or
    // when no item has that name (logged).
    GameObject* take(std::string_view name, Vec3 position, Quat rotation);
    // A free copy of the item whose template is `prefab`, as take() places
    // it; nothing, without a log line, when no item has that template or when
    // none is free and the item may not grow.
    GameObject* takeCopyOf(const GameObject& prefab, Vec3 position, Quat rotation);
    // Switches a copy of this pool off; false (logged) for any other object.
    bool release(GameObject& object);
    // Releases the copy `seconds` of scaled time from now (at the scheduler's
    // pass, like a delayed destroy), unless it has been released before then:
    // a later take is never cut short. Logged for any other object.
    void releaseLater(GameObject& copy, float seconds);

    // Whether an item's template is `prefab`.
    bool holdsTemplate(const GameObject& prefab) const { return itemOf(prefab) >= 0; }
    // Copies of an item, taken or free (for checks and tools).
    std::size_t copies(std::string_view name) const;

    // The first live pool of the scene, or nothing.
    static ObjectPool* in(const World& world);
    // The live pool that made `copy`, or nothing (not a pooled copy).
    static ObjectPool* holding(const World& world, const GameObject& copy);

    template <class V>
    void fields(V& v) {
        v("items", items);
    }

private:
    friend class Scheduler;  // runs releaseLater()'s releases

    struct Copy {
        ObjectId id;
        std::uint32_t takes = 0;  // how many times it was handed out
    };

    int itemIndex(std::string_view name) const;
    int itemOf(const GameObject& prefab) const;
    GameObject* takeItem(std::size_t item, Vec3 position, Quat rotation);
    GameObject& makeCopy(std::size_t item);
    Copy* findCopy(ObjectId id);
    // Releases the copy if it is still out on its take number `take`.
    void releaseTake(GameObject& copy, std::uint32_t take);

    std::vector<std::vector<Copy>> copies_;  // per item
};

// A copy of `prefab` (a template) placed at that world pose and switched on:
// a free copy from the first live pool of the scene with an item for that
// template, else a new instance (no such item, or none free and no growth).
GameObject& spawnCopy(World& world, const GameObject& prefab, Vec3 position, Quat rotation);

}  // namespace platform
