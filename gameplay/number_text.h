// Numbers as the text of a Text. The digits go through a stack buffer and fit
// the string's small buffer, so the labels refreshed every frame never
// allocate.
#pragma once

#include "platform/core/ui_components.h"

#include <charconv>
#include <cstddef>
#include <string_view>

namespace gameplay {

// A whole number, with an optional suffix ("%").
inline void showNumber(platform::Text& text, int value, std::string_view suffix = {}) {
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.text.assign(buffer, end);
    text.text.append(suffix);
}

// `value` to the nearest tenth, a half rounding away from zero, with one
// digit after `separator` ("7.5" for 7.46, "0.3" for 0.25). The rounding is
// done on the float's shortest decimal form, so a float that reads 0.25
// rounds as 0.25 does, not as the binary value just below or above it.
void showTenths(platform::Text& text, float value, char separator);

}  // namespace gameplay
