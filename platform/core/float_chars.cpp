/*
 * Turns floats and doubles into their shortest text and back with only the C library's snprintf,
 * strtod and strtof, for builds where the standard library lacks these conversions. Writing goes
 * from shortest(), which finds the digits, through fixed() and scientific(), which lay them out in
 * a Text, to copyOut(), which checks the caller's range. Reading goes through parse(), which marks
 * out the number by hand and leaves its value to strtod or strtof. The functions share no state.
 * The block at the end picks the standard library or the fallback at compile time.
 */
#include "platform/core/float_chars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>
#include <version>

namespace platform {

namespace fallback {
namespace {

// A finite value's shortest decimal form: digits[0].digits[1..] x 10^exponent.
struct Decimal {
    // Holds the characters '0' to '9', without a terminator. At most max_digits10 are used: 9 for
    // a float, 17 for a double.
    char digits[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

// A float is read by strtof directly: going through strtod and then narrowing would round twice
// and could land on a neighbouring float.
template <class T>
T readBack(const char* text) {
    if constexpr (std::is_same_v<T, float>) return std::strtof(text, nullptr);
    else return std::strtod(text, nullptr);
}

// Ignores the sign, as shortest() works on the absolute value. A single digit gives a text like
// "5.e0", which strtod accepts.
template <class T>
T valueOf(const Decimal& d) {
    char text[48];
    int n = 0;
    text[n++] = d.digits[0];
    text[n++] = '.';
    for (int i = 1; i < d.count; ++i) text[n++] = d.digits[i];
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "e%d", d.exponent);
    return readBack<T>(text);
}

// printf's correctly rounded `count` digits of v (v > 0).
Decimal rounded(double v, int count) {
    // The scientific format makes the digits easy to collect: 0.1 with count 3 prints "1.00e-01",
    // giving the digits 100 and the exponent -1.
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", count - 1, v);
    Decimal d;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    d.exponent = std::atoi(p + 1);
    return d;
}

// The next decimal of as many digits, one unit of the last digit up or down.
Decimal step(Decimal d, bool up) {
    // Carries or borrows from the last digit leftwards; the count of digits stays the same, so
    // only the exponent can absorb an overflow at the front.
    int i = d.count - 1;
    if (up) {
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {  // 9.99 -> 10.0
            d.digits[0] = '1';
            ++d.exponent;
        }
    } else {
        while (i > 0 && d.digits[i] == '0') d.digits[i--] = '9';
        --d.digits[i];             // the leading digit is never 0
        if (d.digits[0] == '0') {  // 1.00 -> 0.999 = 9.99e-1
            for (int k = 0; k < d.count; ++k) d.digits[k] = '9';
            --d.exponent;
        }
    }
    return d;
}

// The fewest digits that read back as v; of two such, the nearer to v.
template <class T>
Decimal shortest(T v) {
    Decimal out;
    out.negative = std::signbit(v);
    v = std::fabs(v);
    // Zero is settled here because rounded() expects a positive value. Its sign is kept, so -0.0
    // is written as "-0".
    if (v == 0) {
        out.digits[0] = '0';
        out.count = 1;
        return out;
    }
    // Tries one digit, then two, and so on, so the first hit is the shortest. For 0.1f the single
    // digit 1 with exponent -1 already reads back. At max_digits10 digits the rounded decimal is
    // certain to read back, which ends the search.
    for (int count = 1; count <= std::numeric_limits<T>::max_digits10; ++count) {
        Decimal d = rounded(static_cast<double>(v), count);
        const T near = valueOf<T>(d);
        // At a power of two the gap to the next value below is half the gap above, so the nearest
        // decimal can miss on the narrow side while its neighbour on the wide side still reads
        // back as v.
        if (near != v) {
            // The nearest did not read back; the other end of v's interval may.
            d = step(d, near < v);
            if (valueOf<T>(d) != v) continue;
        }
        while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
        d.negative = out.negative;
        return d;
    }
    return rounded(static_cast<double>(v), std::numeric_limits<T>::max_digits10);  // not reached
}

struct Text {
    // put() does not check for room, so the buffer must hold the longest fixed form. The smallest
    // positive double, 5e-324, takes 326 characters, and a sign adds one.
    char chars[400];
    std::size_t size = 0;
    void put(char c) { chars[size++] = c; }
    void put(const char* s, std::size_t n) {
        std::memcpy(chars + size, s, n);
        size += n;
    }
};

// The fixed form; an integer too large for its shortest digits to be exact
// is written exactly, as the standard library does (and printf would).
template <class T>
void fixed(T value, const Decimal& d, Text& t) {
    // From 2^24 for float and 2^53 for double, values are whole numbers. 1e11f is really
    // 99999997952, which is what gets written, not a 1 and eleven zeros. printf adds the minus
    // itself, hence the return before the sign is put.
    if (std::fabs(value) >= std::ldexp(T(1), std::numeric_limits<T>::digits)) {
        t.size += static_cast<std::size_t>(
            std::snprintf(t.chars + t.size, sizeof t.chars - t.size, "%.0f", static_cast<double>(value)));
        return;
    }
    if (d.negative) t.put('-');
    // Three layouts by where the point falls: digits 15 with exponent 3 give 1500, digits 125 with
    // exponent 1 give 12.5, and digit 5 with exponent -3 gives 0.005.
    if (d.exponent >= d.count - 1) {
        t.put(d.digits, static_cast<std::size_t>(d.count));
        for (int i = d.count - 1; i < d.exponent; ++i) t.put('0');
    } else if (d.exponent >= 0) {
        t.put(d.digits, static_cast<std::size_t>(d.exponent) + 1);
        t.put('.');
        t.put(d.digits + d.exponent + 1, static_cast<std::size_t>(d.count - d.exponent - 1));
    } else {
        t.put("0.", 2);
        for (int i = 1; i < -d.exponent; ++i) t.put('0');
        t.put(d.digits, static_cast<std::size_t>(d.count));
    }
}

void scientific(const Decimal& d, Text& t) {
    if (d.negative) t.put('-');
    t.put(d.digits[0]);
    if (d.count > 1) {
        t.put('.');
        t.put(d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    char exponent[16];
    // The exponent has a sign and at least two digits, as in 1e+05, which matters when plain()
    // compares lengths.
    const int n = std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    t.put(exponent, static_cast<std::size_t>(n));
}

// Returns false with t untouched for a finite value, so the caller can go on to write its digits
// into the same Text.
bool special(double v, Text& t) {
    if (std::isfinite(v)) return false;
    if (std::signbit(v)) t.put('-');
    if (std::isnan(v)) t.put("nan", 3);
    else t.put("inf", 3);
    return true;
}

// All or nothing: when the range is too short, nothing is written and the result points at last.
// No terminator is added.
std::to_chars_result copyOut(char* first, char* last, const Text& t) {
    if (static_cast<std::size_t>(last - first) < t.size) return {last, std::errc::value_too_large};
    std::memcpy(first, t.chars, t.size);
    return {first + t.size, std::errc{}};
}

template <class T>
std::to_chars_result plain(char* first, char* last, T value) {
    Text f, s;
    if (special(static_cast<double>(value), f)) return copyOut(first, last, f);
    const Decimal d = shortest(value);
    fixed(value, d, f);
    scientific(d, s);
    // 100000 becomes 1e+05, five characters against six; 10000 ties with 1e+04 and stays fixed.
    return copyOut(first, last, f.size <= s.size ? f : s);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Tests for a prefix only, and `word` must be lower case, since only the input's letters are
// folded.
bool sameLetters(const char* p, const char* last, const char* word) {
    for (; *word; ++p, ++word)
        if (p == last || (*p | 0x20) != *word) return false;
    return true;
}

// On an error `value` keeps what it held. The returned pointer is first when no number was found,
// but past the number when it was out of range.
template <class T>
std::from_chars_result parse(const char* first, const char* last, T& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    // inf, infinity, nan and nan(chars) as the standard reads them.
    if (sameLetters(p, last, "inf")) {
        p += sameLetters(p, last, "infinity") ? 8 : 3;
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return {p, std::errc{}};
    }
    if (sameLetters(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            // The bracket belongs to the number only if it closes properly; otherwise reading
            // stops right after "nan".
            const char* q = p + 1;
            while (q != last && (isDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
        return {p, std::errc{}};
    }
    // `nonzero` remembers whether a digit other than 0 was seen, which later tells a true zero
    // from a value too small to represent.
    bool digits = false, nonzero = false;
    for (; p != last && isDigit(*p); ++p) digits = true, nonzero = nonzero || *p != '0';
    if (p != last && *p == '.') {
        const char* q = p + 1;
        bool fraction = false;
        for (; q != last && isDigit(*q); ++q) fraction = true, nonzero = nonzero || *q != '0';
        // "5." and ".5" are both taken whole, but a lone point is not a number.
        if (digits || fraction) p = q;
        digits = digits || fraction;
    }
    if (!digits) return {first, std::errc::invalid_argument};
    if (p != last && (*p | 0x20) == 'e') {
        // The exponent is looked at through q and accepted only once a digit follows, so "1e+"
        // reads as 1 and leaves "e+" unread.
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    // strtod wants a terminated text; the frame's numbers are short.
    char small[128];
    std::string large;
    const auto length = static_cast<std::size_t>(p - first);
    const char* text = small;
    if (length < sizeof small) {
        std::memcpy(small, first, length);
        small[length] = '\0';
    } else {
        large.assign(first, p);
        text = large.c_str();
    }
    // strtod sees only the characters accepted above, so its wider grammar cannot slip in: of
    // "0x10" it gets just "0".
    const T read = readBack<T>(text);
    // Infinity from plain digits means overflow, as with 1e999; zero from a nonzero digit means
    // underflow, as with 1e-400.
    if (std::isinf(read) || (read == 0 && nonzero)) return {p, std::errc::result_out_of_range};
    value = read;
    return {p, std::errc{}};
}

}  // namespace

std::to_chars_result toChars(char* first, char* last, float value) { return plain(first, last, value); }
std::to_chars_result toChars(char* first, char* last, double value) { return plain(first, last, value); }

std::to_chars_result toCharsFixed(char* first, char* last, float value) {
    Text t;
    if (!special(static_cast<double>(value), t)) fixed(value, shortest(value), t);
    return copyOut(first, last, t);
}

std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return parse(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return parse(first, last, value);
}

}  // namespace fallback

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
std::to_chars_result toChars(char* first, char* last, float value) { return std::to_chars(first, last, value); }
std::to_chars_result toChars(char* first, char* last, double value) { return std::to_chars(first, last, value); }
std::to_chars_result toCharsFixed(char* first, char* last, float value) {
    return std::to_chars(first, last, value, std::chars_format::fixed);
}
std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
#else
// The fallback:: prefix is needed: without it each function would call itself.
std::to_chars_result toChars(char* first, char* last, float value) { return fallback::toChars(first, last, value); }
std::to_chars_result toChars(char* first, char* last, double value) { return fallback::toChars(first, last, value); }
std::to_chars_result toCharsFixed(char* first, char* last, float value) {
    return fallback::toCharsFixed(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return fallback::fromChars(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return fallback::fromChars(first, last, value);
}
#endif

}  // namespace platform
