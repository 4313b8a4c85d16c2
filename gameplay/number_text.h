// A whole number, with an optional suffix ("%"), as the text of a Text. The
// digits go through a stack buffer and fit the string's small buffer, so the
// labels refreshed every frame never allocate.
#pragma once

#include "platform/core/ui_components.h"

#include <charconv>
#include <string_view>

namespace gameplay {

inline void showNumber(platform::Text& text, int value, std::string_view suffix = {}) {
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.text.assign(buffer, end);
    text.text.append(suffix);
}

}  // namespace gameplay
