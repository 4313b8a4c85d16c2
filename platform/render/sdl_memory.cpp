/*
 * Routes SDL's allocations through one process-wide BlockPool. Blocks SDL obtained before the
 * switch still belong to the system heap, so freeing and resizing first ask the pool whether it
 * owns the block.
 */
#include "platform/render/sdl_memory.h"

#include "platform/core/block_pool.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

[[maybe_unused]] BlockPool& pool() {
    static BlockPool* p = new BlockPool;  // never destroyed: SDL may free during exit
    return *p;
}

// A request for zero bytes takes one, so it still gets a block of its own.
[[maybe_unused]] void* sdlMalloc(std::size_t size) { return pool().allocate(std::max<std::size_t>(size, 1)); }

[[maybe_unused]] void* sdlCalloc(std::size_t count, std::size_t size) {
    // Refuses a product that would wrap round and yield a block smaller than asked for.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* block = pool().allocate(std::max<std::size_t>(count * size, 1));
    if (block) std::memset(block, 0, count * size);
    return block;
}

[[maybe_unused]] void sdlFree(void* block) {
    if (!block) return;
    if (BlockPool::owns(block)) pool().release(block);
    else std::free(block);  // from before the pool was installed
}

[[maybe_unused]] void* sdlRealloc(void* block, std::size_t size) {
    if (!block) return sdlMalloc(size);
    if (!BlockPool::owns(block)) return std::realloc(block, size);
    const std::size_t have = BlockPool::size(block);
    // The block stays put only when the new size fits and rounds to the same pool size; a much
    // smaller size moves.
    if (size <= have && BlockPool::roundUp(size) == BlockPool::roundUp(have)) return block;
    void* moved = sdlMalloc(size);
    // The old block is left untouched and still owned by the caller, as realloc promises.
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(have, size));
    pool().release(block);
    return moved;
}

}  // namespace

void installSdlMemory() {
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer SDL keeps the system heap, where a use after
    // free is caught.
    static std::once_flag once;
    std::call_once(once, [] { SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree); });
#endif
}

}  // namespace platform
