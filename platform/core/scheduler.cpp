/*
 * Keeps two kinds of delayed work: one-off entries sorted by due time, and routines that are
 * resumed whenever their wait is over. Both run only when their pass is called with the current
 * time. Work added during a pass is held back until a later one, by sequence number for entries
 * and by a second list for routines.
 */
#include "platform/core/scheduler.h"

#include "platform/core/object_pool.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

#include <algorithm>

namespace platform {

Scheduler::Scheduler() {
    entries_.reserve(256);
    routines_.reserve(64);
    incoming_.reserve(16);
}

// Sequence numbers are unique, so the order is total: with entries (100, 4) and (200, 2) present,
// (100, 7) goes between them.
void Scheduler::insert(const Entry& e) {
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), e, [](const Entry& a, const Entry& b) {
        return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.sequence < b.sequence;
    });
    entries_.insert(at, e);
}

void Scheduler::invoke(ComponentId target, int methodIndex, std::int64_t dueNs) {
    insert({dueNs, sequence_++, target, methodIndex, {}});
}

void Scheduler::destroyLater(ObjectId target, std::int64_t dueNs) {
    insert({dueNs, sequence_++, {}, kDestroy, target});
}

void Scheduler::releaseLater(ComponentId pool, ObjectId copy, std::uint32_t take, std::int64_t dueNs) {
    insert({dueNs, sequence_++, pool, kRelease, copy, take});
}

void Scheduler::runDue(World& world, std::int64_t scaledNowNs) {
    // Calls scheduled by these calls wait for the next pass, even when already
    // due: a method that invokes itself with no delay runs once a frame
    // instead of holding the frame forever.
    const std::uint64_t firstNew = sequence_;
    std::size_t i = 0;
    while (i < entries_.size() && entries_[i].dueNs <= scaledNowNs) {
        // Everything before i was scheduled in this pass and is skipped, so an insertion ahead of
        // i only shifts such entries.
        if (entries_[i].sequence >= firstNew) {
            ++i;
            continue;
        }
        // Copied and erased before it runs, because the call may insert entries and invalidate
        // references into the vector.
        const Entry e = entries_[i];
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        if (e.methodIndex == kDestroy) {
            if (GameObject* o = world.object(e.object)) world.destroy(*o);
            continue;
        }
        if (e.methodIndex == kRelease) {
            // The cast gives null if the pool is gone or is another type, and the release is then
            // dropped.
            auto* pool = dynamic_cast<ObjectPool*>(world.component(e.target));
            if (GameObject* o = world.object(e.object); o && pool) pool->releaseTake(*o, e.take);
            continue;
        }
        Component* c = world.component(e.target);
        if (!c) continue;
        const MethodInfo& m = c->type().methods[static_cast<std::size_t>(e.methodIndex)];
        world.guarded(*c, m.name.c_str(), [&] { m.invoke(*c, MethodArgs{}); });
    }
}

bool Scheduler::step(World& world, RoutineEntry& r, std::int64_t scaledNowNs, std::int64_t realNowNs) {
    Component* owner = world.component(r.owner);
    if (!owner || !owner->gameObject().activeInHierarchy()) return false;
    bool alive = true;
    world.guarded(*owner, "routine", [&] {
        r.routine.resume();
        if (r.routine.done()) {
            alive = false;
            return;
        }
        const Wait w = r.routine.pendingWait();
        r.realtime = w.realtime;
        // Counted from the time of this pass, not from when the routine was due, so a late resume
        // pushes later ones back.
        r.wakeNs = (w.realtime ? realNowNs : scaledNowNs) + delayToNs(w.seconds);
    });
    return alive && !r.routine.done();
}

// The first stretch runs inside this call. A routine that ends there, or whose owner is missing or
// inactive, is never stored.
void Scheduler::start(World& world, ComponentId owner, Routine routine, std::int64_t scaledNowNs,
                      std::int64_t realNowNs) {
    if (!routine.valid()) return;
    RoutineEntry entry{owner, std::move(routine), 0, false, false};
    if (!step(world, entry, scaledNowNs, realNowNs)) return;
    // Routines started while the pass runs join after it, so the pass never
    // walks a vector that grows under it.
    (running_ ? incoming_ : routines_).push_back(std::move(entry));
}

void Scheduler::runRoutines(World& world, std::int64_t scaledNowNs, std::int64_t realNowNs) {
    running_ = true;
    for (auto& r : routines_) {
        if (r.finished) continue;  // ended by a deactivation since the last pass
        const std::int64_t now = r.realtime ? realNowNs : scaledNowNs;
        Component* owner = world.component(r.owner);
        if (!owner || !owner->gameObject().activeInHierarchy()) {
            r.finished = true;
        } else if (now >= r.wakeNs) {
            const bool alive = step(world, r, scaledNowNs, realNowNs);
            r.finished = r.finished || !alive;  // it may have deactivated its own object
        }
    }
    // Cleared before the lists are merged; the newcomers then wait for the next pass.
    running_ = false;
    std::erase_if(routines_, [](const RoutineEntry& r) { return r.finished; });
    for (auto& r : incoming_) routines_.push_back(std::move(r));
    incoming_.clear();
}

// Entries in routines_ are only marked, since a pass may be walking that vector and running one of
// them; they still count in runningRoutines() until the next pass. No loop that resumes routines
// walks incoming_, so its entries go at once.
void Scheduler::endInactive(World& world) {
    auto inactive = [&world](const RoutineEntry& r) {
        const Component* owner = world.component(r.owner);
        return !owner || !owner->gameObject().activeInHierarchy();
    };
    for (auto& r : routines_)
        if (inactive(r)) r.finished = true;
    std::erase_if(incoming_, inactive);
}

}  // namespace platform
