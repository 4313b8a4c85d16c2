#include "platform/core/scheduler.h"

#include "platform/core/world.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
std::int64_t toNs(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1e9)); }
}  // namespace

Scheduler::Scheduler() {
    entries_.reserve(256);
    routines_.reserve(64);
    incoming_.reserve(16);
}

void Scheduler::insert(const Entry& e) {
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), e, [](const Entry& a, const Entry& b) {
        return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.sequence < b.sequence;
    });
    entries_.insert(at, e);
}

void Scheduler::invoke(ComponentId target, int methodIndex, std::int64_t dueNs) {
    insert({dueNs, sequence_++, target, methodIndex, {}});
}

void Scheduler::destroyLater(ObjectId target, std::int64_t dueNs) { insert({dueNs, sequence_++, {}, -1, target}); }

void Scheduler::runDue(World& world, std::int64_t scaledNowNs) {
    while (!entries_.empty() && entries_.front().dueNs <= scaledNowNs) {
        const Entry e = entries_.front();
        entries_.erase(entries_.begin());
        if (e.methodIndex < 0) {
            if (GameObject* o = world.object(e.object)) world.destroy(*o);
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
        r.wakeNs = (w.realtime ? realNowNs : scaledNowNs) + toNs(w.seconds);
    });
    return alive && !r.routine.done();
}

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
        const std::int64_t now = r.realtime ? realNowNs : scaledNowNs;
        Component* owner = world.component(r.owner);
        if (!owner || !owner->gameObject().activeInHierarchy()) r.finished = true;
        else if (now >= r.wakeNs) r.finished = !step(world, r, scaledNowNs, realNowNs);
    }
    running_ = false;
    std::erase_if(routines_, [](const RoutineEntry& r) { return r.finished; });
    for (auto& r : incoming_) routines_.push_back(std::move(r));
    incoming_.clear();
}

}  // namespace platform
