/*
 * Notes sit in a table by object index, stamped with the serial of their record() call. Raising
 * the serial outdates all old notes without clearing the table.
 */
#include "platform/core/pose_blend.h"

#include "platform/core/world.h"

#include <algorithm>

namespace platform {

void PoseBlend::record(const World& world) {
    ++serial_;
    world.forEachActiveObject([&](GameObject& o) {
        const ObjectId id = o.id();
        if (id.index >= noted_.size()) noted_.resize(std::max<std::size_t>(id.index + 1, noted_.size() * 2));
        noted_[id.index] = {id, serial_, o.transform().localPosition};
    });
}

void PoseBlend::apply(World& world, double fraction) {
    // Drawing twice without a step between must blend from the true positions, not from already
    // blended ones.
    restore(world);
    if (!(fraction < 1)) return;
    const float f = static_cast<float>(std::max(fraction, 0.0));
    world.forEachActiveObject([&](GameObject& o) {
        const ObjectId id = o.id();
        if (id.index >= noted_.size()) return;
        const Noted& n = noted_[id.index];
        // Skips objects not noted by the latest record() and notes left by another object with the
        // same index.
        if (n.serial != serial_ || !(n.id == id)) return;
        Vec3& at = o.transform().localPosition;
        const Vec3 after = at;
        if (after == n.before || (after - n.before).length() > kTeleport) return;
        moved_.push_back({id, after});
        // From 0 to 1 at fraction 0.25 this draws 0.25.
        at = n.before + (after - n.before) * f;
    });
}

void PoseBlend::restore(World& world) {
    for (const Moved& m : moved_)
        if (GameObject* o = world.object(m.id)) o->transform().localPosition = m.after;
    moved_.clear();
}

}  // namespace platform
