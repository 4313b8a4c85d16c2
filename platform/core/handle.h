// Generational handles for objects and components.
//
// Anything that outlives the current callback (delayed calls, routines,
// scene references, physics back-references) holds a handle, never a raw
// pointer: a handle to a destroyed or recycled slot resolves to nothing.
#pragma once

#include <cstdint>

namespace platform {

struct ObjectId {
    static constexpr std::uint32_t kNone = 0xffffffffu;
    std::uint32_t index = kNone;
    std::uint32_t generation = 0;
    bool valid() const { return index != kNone; }
    bool operator==(const ObjectId&) const = default;
};

struct ComponentId {
    static constexpr std::uint32_t kNone = 0xffffffffu;
    std::uint32_t index = kNone;
    std::uint32_t generation = 0;
    bool valid() const { return index != kNone; }
    bool operator==(const ComponentId&) const = default;

    std::uint64_t pack() const { return (std::uint64_t{generation} << 32) | index; }
    static ComponentId unpack(std::uint64_t v) {
        return {static_cast<std::uint32_t>(v & 0xffffffffu), static_cast<std::uint32_t>(v >> 32)};
    }
};

}  // namespace platform
