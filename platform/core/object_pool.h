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
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

#include <string_view>
#include <vector>

namespace platform {

class ObjectPool : public Component {
public:
    struct Item {
        ObjectRef prefab;  // the object copied; its name is the item's name
        int capacity = 0;  // copies made as the scene loads
        bool grow = false; // one more copy when a take finds none free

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
    // Switches a copy of this pool off; false (logged) for any other object.
    bool release(GameObject& object);

    // Copies of an item, taken or free (for checks and tools).
    std::size_t copies(std::string_view name) const;

    // The first live pool of the scene, or nothing.
    static ObjectPool* in(const World& world);

    template <class V>
    void fields(V& v) {
        v("items", items);
    }

private:
    int itemIndex(std::string_view name) const;
    GameObject& makeCopy(std::size_t item);

    std::vector<std::vector<ObjectId>> copies_;  // per item
};

}  // namespace platform
