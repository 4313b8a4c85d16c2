// A list of shared records as a .NET List<T> holds them and the mission data
// file keeps them: the entries in use (any may be null), the room reserved
// for more (capacity) and a count of changes (version).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace progress {

template <class T>
struct RecordList {
    std::vector<std::shared_ptr<T>> items;  // the first Count() slots; later slots are empty
    std::int32_t capacity = 0;
    std::int32_t version = 0;

    std::int32_t Count() const { return static_cast<std::int32_t>(items.size()); }

    // Room grows as List<T>.Add grows it (4, then doubling), so that a list
    // built here is stored as one built by Add is.
    void Add(std::shared_ptr<T> item) {
        if (Count() == capacity) {
            const std::int64_t grown = capacity == 0 ? 4 : std::int64_t{capacity} * 2;
            capacity = static_cast<std::int32_t>(grown > kMaxCapacity ? kMaxCapacity : grown);
        }
        items.push_back(std::move(item));
        version = static_cast<std::int32_t>(static_cast<std::uint32_t>(version) + 1u);  // wraps as .NET's does
    }

    static constexpr std::int32_t kMaxCapacity = 0x7FEFFFFF;  // .NET's largest array of references
};

}  // namespace progress
