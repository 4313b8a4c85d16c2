// Numbers to text and back: the fallback that builds without the standard
// library's floating-point charconv gives what the standard library gives,
// character for character, on the values the game meets and on random ones.
#include "platform/core/float_chars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The reference side of each comparison. to_chars adds no terminating zero, so the string is cut
// at r.ptr. The plain overload picks the shorter of fixed and scientific form, while fixedOnly
// forces all digits out: the largest float then takes 39 of them, well inside the 512 bytes.
template <class T>
std::string stdText(T v, bool fixedOnly = false) {
    char buf[512];
    const auto r = fixedOnly ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                             : std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Mirrors stdText for the fallback. Only the float branch looks at fixedOnly; for double the flag
// has no effect, so checkWrite asks for the fixed form for floats alone.
template <class T>
std::string fallbackText(T v, bool fixedOnly = false) {
    char buf[512];
    std::to_chars_result r{};
    if constexpr (std::is_same_v<T, float>) {
        r = fixedOnly ? platform::fallback::toCharsFixed(buf, buf + sizeof buf, v)
                      : platform::fallback::toChars(buf, buf + sizeof buf, v);
    } else {
        r = platform::fallback::toChars(buf, buf + sizeof buf, v);
    }
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buf, r.ptr);
}

// Reinterprets raw bits through memcpy, which is defined behaviour where a pointer cast would not
// be. A float takes the low 32 bits of the draw.
template <class T>
T fromBits(std::uint64_t bits) {
    T v;
    if constexpr (std::is_same_v<T, float>) {
        const auto b = static_cast<std::uint32_t>(bits);
        std::memcpy(&v, &b, sizeof v);
    } else {
        std::memcpy(&v, &bits, sizeof v);
    }
    return v;
}

// b starts at zero because a float fills only four of its eight bytes. Comparing bits instead of
// values tells -0 from 0, which == would call equal.
template <class T>
std::uint64_t bitsOf(T v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

// Writes like the standard library, and reads its own text back to the bits.
template <class T>
void checkWrite(T v) {
    const std::string expected = stdText(v);
    const std::string got = fallbackText(v);
    ASSERT_EQ(got, expected) << "bits " << std::hex << bitsOf(v);
    if constexpr (std::is_same_v<T, float>) {
        ASSERT_EQ(fallbackText(v, true), stdText(v, true)) << "fixed";
    }
    // Infinities have had their text compared by now; reading them is left to checkRead's table.
    if (!std::isfinite(v)) return;
    T back{};
    const auto r = platform::fallback::fromChars(got.data(), got.data() + got.size(), back);
    ASSERT_EQ(r.ec, std::errc{}) << got;
    // The reader must consume the whole text, not just a prefix that happens to give the right
    // value.
    ASSERT_EQ(r.ptr, got.data() + got.size()) << got;
    ASSERT_EQ(bitsOf(back), bitsOf(v)) << got;
}

template <class T>
void checkEdges() {
    using L = std::numeric_limits<T>;
    // The same list serves both types, so some entries collapse in float: 1e-300 and 5e-324 become
    // 0, and 1.5e-45 becomes the smallest subnormal. 9007199254740993 is 2^53 + 1, which even a
    // double cannot hold, so it rounds to 2^53.
    const T values[] = {T(0),          -T(0),           T(1),
                        T(-1),         T(0.1),          T(0.2) + T(0.1),
                        T(100),        T(1e-7),         T(1e16),
                        T(1e21),       T(1e22),         T(123456789),
                        T(16777216),   T(16777218),     T(9007199254740993.0),
                        T(0.25),       T(7.46),         T(2.5),
                        T(1e-5),       T(123.456),      T(1e10),
                        T(3e38),       L::max(),        L::lowest(),
                        L::min(),      L::denorm_min(), L::epsilon(),
                        L::infinity(), -L::infinity(),  T(1.5e-45),
                        T(299792458),  T(1e15),         T(1234567e20),
                        T(0.001),      T(1e-300),       T(5e-324)};
    for (const T v : values) checkWrite(v);
    // Covers each power of two the type can hold, subnormals included: for float, -125 - 24 = -149
    // up to 127. The neighbour just below each one is tried too, because the spacing of normal
    // values halves there and shortest-digit output is easily wrong at that boundary.
    for (int e = L::min_exponent - L::digits; e < L::max_exponent; ++e) {
        checkWrite(std::ldexp(T(1), e));
        checkWrite(std::nextafter(std::ldexp(T(1), e), T(0)));
    }
    // Tenths from 0 to 199.9, most of them not exact in binary.
    for (int i = 0; i < 2000; ++i) checkWrite(static_cast<T>(i) / T(10));
}

TEST(FloatChars, FallbackWritesFloatsAsTheStandardLibraryDoes) {
    checkEdges<float>();
    // A fixed seed draws the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20261223);
    for (int i = 0; i < 100000; ++i) {
        const float v = fromBits<float>(random());
        // NaN has its own test below.
        if (std::isnan(v)) continue;
        checkWrite(v);
        // An ASSERT inside checkWrite returns only from checkWrite, so the loop has to stop itself
        // or one fault could be reported thousands of times. A fatal failure in checkEdges also
        // counts and ends the loop after its first checked value.
        if (HasFatalFailure()) return;
    }
}

TEST(FloatChars, FallbackWritesDoublesAsTheStandardLibraryDoes) {
    checkEdges<double>();
    std::mt19937_64 random(71);
    for (int i = 0; i < 50000; ++i) {
        const double v = fromBits<double>(random());
        if (std::isnan(v)) continue;
        checkWrite(v);
        if (HasFatalFailure()) return;
    }
}

TEST(FloatChars, NotANumberIsWrittenWithItsSign) {
    EXPECT_EQ(fallbackText(std::numeric_limits<float>::quiet_NaN()), stdText(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(fallbackText(-std::numeric_limits<double>::quiet_NaN()),
              stdText(-std::numeric_limits<double>::quiet_NaN()));
}

// "123.25" needs six characters and the buffer has four. On this error the returned pointer must
// be the end of the buffer; what was written into it is not checked.
TEST(FloatChars, ASmallBufferIsRefusedLikeTheStandardLibrary) {
    char buf[4];
    const auto r = platform::fallback::toChars(buf, buf + sizeof buf, 123.25);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}

// Reads like the standard library: where it stops, what it reports, and the
// value (left alone on an error).
template <class T>
void checkRead(const std::string& text) {
    // Both start from the same unlikely value, so a reader that writes its output on an error
    // shows up as a difference.
    T expected = T(-12.5), got = T(-12.5);
    const char* first = text.data();
    const char* last = first + text.size();
    const auto e = std::from_chars(first, last, expected);
    const auto g = platform::fallback::fromChars(first, last, got);
    EXPECT_EQ(g.ptr - first, e.ptr - first) << '"' << text << '"';
    EXPECT_EQ(g.ec, e.ec) << '"' << text << '"';
    // NaN never equals itself and its payload bits may differ, so only its kind and sign are
    // compared.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << text;
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;
    } else {
        EXPECT_EQ(bitsOf(got), bitsOf(expected)) << '"' << text << '"';
    }
}

TEST(FloatChars, FallbackReadsAsTheStandardLibraryDoes) {
    // Expected results come from the standard library at run time, not from this table. Several
    // entries test where reading stops: "1e" gives 1 and stops before the e, "0x1p3" gives 0 and
    // stops at the x, and "+1" and " 1" are refused. 3.4028235e38 still rounds to the largest
    // float but 3.4028236e38 is out of range, and the last exponent does not fit in 32 bits.
    const char* texts[] = {"",
                           "-",
                           ".",
                           "-.",
                           "1.",
                           ".5",
                           "-.5e1",
                           "1e",
                           "1e+",
                           "1e-x",
                           "1e5x",
                           "+1",
                           " 1",
                           "0x1p3",
                           "inf",
                           "-INFINITY",
                           "infinit",
                           "InFiNiTy!",
                           "nan",
                           "-nan",
                           "nan(123)",
                           "nan(",
                           "nan(a_b)x",
                           "nan(a-b)",
                           "1e400",
                           "-1e400",
                           "1e-400",
                           "-0",
                           "00012",
                           "1.5e-45",
                           "1e-46",
                           "1e39",
                           "3.4028235e38",
                           "3.4028236e38",
                           "0.0000000000000000000000000000000000000000000001",
                           "7.46",
                           "12.5.5",
                           "1_000",
                           "123456789012345678901234567890",
                           "1E5",
                           "e5",
                           "-e5",
                           "4.9e-324",
                           "2.5e-324",
                           "0e999999",
                           "1e-999999",
                           "9999999999999999999999999999999999999999e-9999999999"};
    for (const char* t : texts) {
        checkRead<float>(t);
        checkRead<double>(t);
    }
    // Becomes "3." and 299 more threes, far more digits than a double can keep. Without the point
    // the number would be near 3e299, out of range for float.
    std::string longDigits(300, '3');
    longDigits.insert(1, ".");
    checkRead<float>(longDigits);
    checkRead<double>(longDigits);
}

}  // namespace
