#include "gameplay/number_text.h"

#include "platform/core/float_chars.h"

#include <cmath>

namespace gameplay {

void showTenths(platform::Text& text, float value, char separator) {
    if (!std::isfinite(value)) value = 0;
    // Shortest fixed form: at most 39 integer digits for a float, plus sign,
    // point and up to 45 fraction digits.
    char decimal[96];
    const auto [end, ec] = platform::toCharsFixed(decimal, decimal + sizeof decimal, value);
    const std::string_view form(decimal, static_cast<std::size_t>(end - decimal));
    const bool negative = form.starts_with('-');
    const std::string_view digits = form.substr(negative ? 1 : 0);
    const std::size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);

    // Whole digits and the tenth, as one run of digits, rounded at the hundredth.
    char rounded[64];
    std::size_t n = 0;
    rounded[n++] = '0';  // room for a carry
    for (const char c : whole) rounded[n++] = c;
    rounded[n++] = fraction.empty() ? '0' : fraction[0];
    if (fraction.size() > 1 && fraction[1] >= '5') {
        std::size_t i = n;
        while (i-- > 0) {
            if (rounded[i] == '9') {
                rounded[i] = '0';
                continue;
            }
            ++rounded[i];
            break;
        }
    }
    std::size_t first = 0;
    while (first + 2 < n && rounded[first] == '0') ++first;  // keep one whole digit

    bool zero = true;
    for (std::size_t i = first; i < n; ++i) zero = zero && rounded[i] == '0';
    text.text.clear();
    if (negative && !zero) text.text.push_back('-');
    text.text.append(rounded + first, n - 1 - first);
    text.text.push_back(separator);
    text.text.push_back(rounded[n - 1]);
}

}  // namespace gameplay
