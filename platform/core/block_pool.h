// A heap for a library that allocates as it runs (Bullet, SQLite): blocks of
// 16 << k bytes (up to 64 KiB) on free lists that keep what is given back,
// cut from 64 KiB slabs of the process heap, so that once the library has
// done a thing it can do it again without the process heap. Larger blocks
// come from the process heap and go back to it.
//
// What it is not: a general allocator. Slabs go back to the heap only with
// the pool (a pool holds at most what its library once needed at a time,
// rounded up to a power of two); the libraries' pools live for the whole
// process.
//
// Every block is 16-byte aligned (or as asked, for large ones) and follows a
// header that names it, so that owns() tells a pool's block from any other
// and size() gives its usable bytes. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class BlockPool {
public:
    static constexpr std::size_t kLargestClass = 64 * 1024;

    BlockPool() = default;
    // Frees the slabs: every block of this pool must be given back first.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Nothing when the process heap has no room.
    void* allocate(std::size_t size, std::size_t alignment = 16);
    // A block of any pool (nothing: no-op).
    void release(void* block);
    // Whether `block` came from a BlockPool (any one).
    static bool owns(const void* block);
    // Its usable bytes.
    static std::size_t size(const void* block);
    // What allocate(size) would give.
    static std::size_t roundUp(std::size_t size);

    struct Stats {
        std::size_t heapBlocks = 0;  // slabs and large blocks taken from the heap so far
        std::size_t freeBytes = 0;   // on the free lists
    };
    Stats stats();

private:
    static constexpr std::size_t kClasses = 13;
    struct FreeBlock {
        FreeBlock* next;
    };
    void* refill(std::size_t k);

    std::mutex mutex_;
    FreeBlock* free_[kClasses] = {};
    // The latest slab of each class, cut as blocks are asked for (so a slab's
    // untouched pages stay out of memory): the next free byte and the end.
    unsigned char* next_[kClasses] = {};
    unsigned char* end_[kClasses] = {};
    std::vector<void*> slabs_;
    Stats stats_;
};

}  // namespace platform
