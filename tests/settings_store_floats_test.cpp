// Floats that compare oddly with ==, written to the in-memory store: NaN is
// not equal to itself, and -0 equals 0.
#include "platform/core/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using platform::SettingsStore;
using platform::StoreBackend;
using platform::StoredEntry;

// Counts the values a SettingsStore hands over to be saved, so the test can tell whether writing a
// float a second time was taken as a change. The count lives in the test, because the store owns
// this backend.
class CountingBackend : public StoreBackend {
public:
    explicit CountingBackend(int& values) : values_(values) {}
    std::vector<StoredEntry> loadAll() override { return {}; }
    void commit(std::span<const StoredEntry> changed, bool) override { values_ += static_cast<int>(changed.size()); }

private:
    int& values_;
};

// Copies the float's bytes into an integer, since == would call NaN unequal to itself and the two
// zeros equal.
std::uint32_t bits(float f) {
    std::uint32_t out = 0;
    std::memcpy(&out, &f, sizeof out);
    return out;
}

TEST(SettingsStoreFloats, AreComparedByTheirBitsWhenWrittenAgain) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float first, second;
        bool secondIsAChange;
    };
    // Equal bits, even NaN's, are no change; 0 and -0 differ in the sign bit and are one.
    const Case cases[] = {
        {"the same number", 1.5f, 1.5f, false}, {"NaN again", kNaN, kNaN, false},
        {"infinity again", kInf, kInf, false},  {"-0 after 0", 0.0f, -0.0f, true},
        {"0 after -0", -0.0f, 0.0f, true},      {"a number after NaN", kNaN, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int committed = 0;
        SettingsStore store(std::make_unique<CountingBackend>(committed));
        store.setFloat("volume", c.first);
        store.endFrame();
        ASSERT_EQ(committed, 1);
        store.setFloat("volume", c.second);
        store.endFrame();
        // The first write commits one value, so the total reaches 2 only if the second is
        // committed too.
        EXPECT_EQ(committed, c.secondIsAChange ? 2 : 1);
        EXPECT_EQ(bits(store.getFloat("volume", 7.0f)), bits(c.second)) << "what was written last is read";
    }
}

}  // namespace
