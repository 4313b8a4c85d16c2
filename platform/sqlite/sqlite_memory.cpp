#include "platform/sqlite/sqlite_memory.h"

#include "platform/core/block_pool.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

[[maybe_unused]] BlockPool& pool() {
    static BlockPool* p = new BlockPool;  // never destroyed: SQLite may free during exit
    return *p;
}

[[maybe_unused]] int toInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, 0x7fffffff)); }

[[maybe_unused]] void* memAlloc(int size) { return pool().allocate(static_cast<std::size_t>(std::max(size, 1))); }
[[maybe_unused]] void memFree(void* block) { pool().release(block); }
[[maybe_unused]] int memSize(void* block) { return block ? toInt(BlockPool::size(block)) : 0; }
[[maybe_unused]] int memRoundup(int size) {
    return toInt(BlockPool::roundUp(static_cast<std::size_t>(std::max(size, 1))));
}

[[maybe_unused]] void* memRealloc(void* block, int size) {
    const auto wanted = static_cast<std::size_t>(std::max(size, 1));
    if (!block) return pool().allocate(wanted);
    const std::size_t have = BlockPool::size(block);
    if (BlockPool::roundUp(wanted) == BlockPool::roundUp(have) && wanted <= have) return block;
    void* moved = pool().allocate(wanted);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(have, wanted));
    pool().release(block);
    return moved;
}

[[maybe_unused]] int memInit(void*) { return SQLITE_OK; }
[[maybe_unused]] void memShutdown(void*) {}

}  // namespace

bool installSqliteMemory() {
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // No page cache handed out up front: by default each connection takes
        // room for 20 pages (87 KB) at its first read, and the store's file
        // is a few pages. Pages now come one at a time, as a connection
        // reads them, and stay in its cache for the next commit.
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
#if !defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer SQLite keeps the system heap, where a use
        // after free is caught.
        static const sqlite3_mem_methods methods{memAlloc,   memFree, memRealloc,  memSize,
                                                 memRoundup, memInit, memShutdown, nullptr};
        installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
#endif
    });
    return installed;
}

}  // namespace platform
