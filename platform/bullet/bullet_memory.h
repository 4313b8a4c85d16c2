// Bullet's heap. Bullet allocates as it steps (tree nodes when bodies move
// between its broadphase sets, solver and island arrays that grow with a new
// world, proxies when a body is added again), and every new world starts its
// arrays from nothing. Routed through here, every Bullet block comes from
// free lists of a few sizes that keep what Bullet gives back, so once a world
// of a scene has run, steps, retries and bodies taken again from a pool touch
// the process heap no more. Blocks above the largest size (a world's
// collision pools) go to the heap and back as before.
//
// Process-wide and for the whole run: installed by the first Bullet world,
// never removed. Blocks Bullet allocated before it was installed are told
// apart and freed as Bullet's own allocator would.
#pragma once

#include <cstddef>

namespace platform {

void installBulletMemory();

// What the free lists hold, for tests and benchmarks.
struct BulletMemoryStats {
    std::size_t heapBlocks = 0;  // taken from the process heap so far (slabs and large blocks)
    std::size_t freeBytes = 0;   // kept for reuse
};
BulletMemoryStats bulletMemoryStats();

}  // namespace platform
