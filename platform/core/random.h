// Seeded random numbers that give the same sequence on every platform: the
// raw generator is our own (xoshiro128**) and so is the mapping to ranges,
// because the standard distributions differ between standard libraries.
#pragma once

#include <cstdint>

namespace platform {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);

    std::uint32_t next();
    // Uniform integer in [minInclusive, maxExclusive); min when the range is empty.
    std::int32_t range(std::int32_t minInclusive, std::int32_t maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    float range(float minInclusive, float maxInclusive);
    float value01();  // [0, 1]

private:
    std::uint32_t s_[4] = {};
};

}  // namespace platform
