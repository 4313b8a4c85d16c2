#include "platform/bullet/bullet_memory.h"

#include "platform/core/block_pool.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

BlockPool& pool() {
    static BlockPool* p = new BlockPool;  // never destroyed: Bullet may free during exit
    return *p;
}

[[maybe_unused]] void* allocate(std::size_t size, int alignment) {
    return pool().allocate(size, static_cast<std::size_t>(alignment > 0 ? alignment : 16));
}

[[maybe_unused]] void release(void* block) {
    if (!block) return;
    if (BlockPool::owns(block)) return pool().release(block);
    // Allocated before this was installed: Bullet's default allocator keeps
    // the heap pointer just before the block.
    std::free(static_cast<void**>(block)[-1]);
}

}  // namespace

void installBulletMemory() {
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer every Bullet block stays a heap block of its
    // own, so that a use after free inside Bullet is still caught.
    static std::once_flag once;
    std::call_once(once, [] { btAlignedAllocSetCustomAligned(allocate, release); });
#endif
}

BulletMemoryStats bulletMemoryStats() {
    const BlockPool::Stats s = pool().stats();
    return {s.heapBlocks, s.freeBytes};
}

}  // namespace platform
