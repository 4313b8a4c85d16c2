// Delayed calls by method name, delayed destroys, delayed releases of pooled
// copies, and timed routines.
//
// Times are integer nanoseconds of the engine's scaled or real clock, so a
// call due after 0.1 s at 60 frames a second runs on exactly the sixth frame,
// every run. Entries hold handles: a call aimed at a destroyed component is
// dropped, never run.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <cstdint>
#include <vector>

namespace platform {

class World;

class Scheduler {
public:
    Scheduler();

    void invoke(ComponentId target, int methodIndex, std::int64_t dueNs);
    void destroyLater(ObjectId target, std::int64_t dueNs);
    // Gives `copy` back to the ObjectPool `pool` unless the copy has since
    // been released (its take number is no longer `take`).
    void releaseLater(ComponentId pool, ObjectId copy, std::uint32_t take, std::int64_t dueNs);
    // Runs every call and destroy due at scaledNowNs, in due order (ties in
    // the order they were scheduled); those scheduled during the pass wait
    // for the next one.
    void runDue(World& world, std::int64_t scaledNowNs);

    // Runs the routine to its first wait and keeps it if it has not finished.
    void start(World& world, ComponentId owner, Routine routine, std::int64_t scaledNowNs, std::int64_t realNowNs);
    void runRoutines(World& world, std::int64_t scaledNowNs, std::int64_t realNowNs);
    // Ends the routines whose object is no longer active in the hierarchy, at
    // the deactivation itself: an object switched off and on again before the
    // next pass must not get its old routines back.
    void endInactive(World& world);

    std::size_t pendingCalls() const { return entries_.size(); }
    std::size_t runningRoutines() const { return routines_.size(); }

private:
    static constexpr int kDestroy = -1;  // methodIndex: destroy `object`
    static constexpr int kRelease = -2;  // methodIndex: `target` (a pool) releases `object`
    struct Entry {
        std::int64_t dueNs;
        std::uint64_t sequence;
        ComponentId target;
        int methodIndex;  // or kDestroy, kRelease
        ObjectId object;
        std::uint32_t take = 0;  // kRelease: the copy's take number
    };
    struct RoutineEntry {
        ComponentId owner;
        Routine routine;
        std::int64_t wakeNs;
        bool realtime;
        bool finished;
    };
    void insert(const Entry& e);
    // Resumes one routine; false when it is over.
    bool step(World& world, RoutineEntry& r, std::int64_t scaledNowNs, std::int64_t realNowNs);

    std::vector<Entry> entries_;
    std::vector<RoutineEntry> routines_;
    std::vector<RoutineEntry> incoming_;
    bool running_ = false;
    std::uint64_t sequence_ = 0;
};

}  // namespace platform
