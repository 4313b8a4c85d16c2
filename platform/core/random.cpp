/*
 * Expands a 64-bit seed into four 32-bit state words, which next() advances on each draw. The
 * ranged forms map one draw to one value, so adding or dropping a call shifts all later results.
 */
#include "platform/core/random.h"

namespace platform {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
constexpr std::uint32_t rotl(std::uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }
}  // namespace

void Random::reseed(std::uint64_t seed) {
    // Each call advances seed, and the mixing is one to one, so a and b cannot both be zero. An
    // all-zero state would return 0 forever.
    const std::uint64_t a = splitmix64(seed), b = splitmix64(seed);
    s_[0] = static_cast<std::uint32_t>(a);
    s_[1] = static_cast<std::uint32_t>(a >> 32);
    s_[2] = static_cast<std::uint32_t>(b);
    s_[3] = static_cast<std::uint32_t>(b >> 32);
}

std::uint32_t Random::next() {
    const std::uint32_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

std::int32_t Random::range(std::int32_t minInclusive, std::int32_t maxExclusive) {
    // An empty range takes no draw.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened first, because the span of two 32-bit bounds can overflow 32 bits.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Multiply-shift keeps the mapping exact and portable.
    const std::uint64_t scaled = (static_cast<std::uint64_t>(next()) * span) >> 32;
    return static_cast<std::int32_t>(minInclusive + static_cast<std::int64_t>(scaled));
}

// 24 bits fit a float exactly; the largest, 16777215, gives 1.
float Random::value01() { return static_cast<float>(next() >> 8) * (1.f / 16777215.f); }

float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value01();
}

}  // namespace platform
