/*
 * Serves small requests by size class: allocate() pops the class's free list, and only when that
 * is empty does refill() cut the next block from the class's current slab. release() finds the
 * class in the block's header and pushes the block back on that list. A request above the largest
 * class, or with alignment over 16, gets a malloc of its own, whose pointer the header keeps for
 * release(). The mutex guards lists, slabs and counters; header words are read without it.
 */
#include "platform/core/block_pool.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// Header words before every block: [class or kLarge][kMagic]; a large block
// has [its size][the heap pointer] before those. kMagic is no user-space
// address, so a pointer some other allocator keeps there never matches it.
constexpr std::uint64_t kMagic = 0xb10c'9001'5eed'f00dull;
constexpr std::uint64_t kLarge = 0xffff'ffff'ffff'ffffull;
constexpr std::size_t kHeader = 2 * sizeof(std::uint64_t);
constexpr std::size_t kLargeHeader = 4 * sizeof(std::uint64_t);
constexpr std::size_t kSlabBytes = 64 * 1024;

// Class 0 holds 16 bytes and class 12 holds 16 << 12 = 65536, which is kLargestClass, so kClasses
// must stay 13 unless both change.
constexpr std::size_t classBytes(std::size_t k) { return std::size_t{16} << k; }

const std::uint64_t* words(const void* block) { return static_cast<const std::uint64_t*>(block); }
std::uint64_t* words(void* block) { return static_cast<std::uint64_t*>(block); }

void* stamp(void* at, std::uint64_t what) {
    std::uint64_t* h = words(at);
    h[0] = what;
    h[1] = kMagic;
    return h + 2;
}

std::size_t classFor(std::size_t size) {
    std::size_t k = 0;
    while (classBytes(k) < size) ++k;
    return k;
}

}  // namespace

void* BlockPool::allocate(std::size_t size, std::size_t alignment) {
    if (size <= kLargestClass && alignment <= 16) {
        // A request for 0 bytes counts as 1 and gets a 16-byte block. A request for 100 gets class
        // 3, 128 bytes.
        const std::size_t k = classFor(std::max<std::size_t>(size, 1));
        std::lock_guard<std::mutex> lock(mutex_);
        if (FreeBlock* block = free_[k]) {
            free_[k] = block->next;
            stats_.freeBytes -= classBytes(k);
            // The header needs no new stamp: the free-list link overwrote only the block's own
            // first bytes, not the words before it.
            return block;
        }
        // Runs with mutex_ held, as refill() changes the slab cursors and counters without
        // locking.
        return refill(k);
    }
    const std::size_t align = std::max<std::size_t>(16, alignment);
    // Keeps the sum passed to malloc from wrapping round to a small number.
    if (size > SIZE_MAX - align - kLargeHeader) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(size + align + kLargeHeader));
    if (!raw) return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw) + kLargeHeader;
    // Rounds up to a multiple of align, which must be a power of two for the mask to work. With
    // align 64, an address ending in 0x20 moves to 0x40. At most align - 1 bytes are skipped,
    // which the extra align in the malloc covers.
    start = (start + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): aligning needs the address as a number
    std::uint64_t* h = reinterpret_cast<std::uint64_t*>(start) - 4;
    h[0] = size;
    h[1] = reinterpret_cast<std::uintptr_t>(raw);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.heapBlocks;
    }
    return stamp(h + 2, kLarge);
}

// The next block of class k from its slab, after a new slab when it is used up.
void* BlockPool::refill(std::size_t k) {
    const std::size_t stride = kHeader + classBytes(k);
    if (static_cast<std::size_t>(end_[k] - next_[k]) < stride) {
        // Class 0 has a stride of 32, so 2048 blocks to a slab. The largest class has a stride of
        // 65552, where the division gives 0, so one block is forced. Slabs are whole multiples of
        // the stride, so no tail is lost when a new one replaces the old.
        const std::size_t count = std::max<std::size_t>(1, kSlabBytes / stride);
        auto* slab = static_cast<unsigned char*>(std::malloc(stride * count));
        if (!slab) return nullptr;
        slabs_.push_back(slab);
        ++stats_.heapBlocks;
        next_[k] = slab;
        end_[k] = slab + stride * count;
    }
    void* block = stamp(next_[k], k);
    next_[k] += stride;
    return block;
}

BlockPool::~BlockPool() {
    for (void* slab : slabs_) std::free(slab);
}

void BlockPool::release(void* block) {
    if (!block) return;
    const std::uint64_t what = words(block)[-2];
    if (what == kLarge) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the header keeps malloc's pointer as a word
        std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(words(block)[-3])));
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The link is stored in the freed block itself, so the caller's first bytes are lost here.
    auto* f = static_cast<FreeBlock*>(block);
    f->next = free_[what];
    free_[what] = f;
    stats_.freeBytes += classBytes(static_cast<std::size_t>(what));
}

// Reads the eight bytes before the block, so they must be readable even when the pointer came from
// elsewhere.
bool BlockPool::owns(const void* block) { return block && words(block)[-1] == kMagic; }

std::size_t BlockPool::size(const void* block) {
    const std::uint64_t what = words(block)[-2];
    return what == kLarge ? static_cast<std::size_t>(words(block)[-4]) : classBytes(static_cast<std::size_t>(what));
}

std::size_t BlockPool::roundUp(std::size_t size) {
    return size <= kLargestClass ? classBytes(classFor(std::max<std::size_t>(size, 1))) : size;
}

BlockPool::Stats BlockPool::stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

}  // namespace platform
