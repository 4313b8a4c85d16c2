// Underlines a text: a copy of the text object made of underscores, two for
// every character (line feeds kept), laid over the original under the same
// parent with the same rect and scale. The copy keeps only its rect and its
// text, so it never underlines itself, and lets taps through to the source;
// from then on it is an ordinary text.
#pragma once

#include "platform/core/component.h"

#include <string>
#include <string_view>

namespace level_objects {

// "ab" -> "____", "a\nb" -> "__\n__"; a character is one UTF-8 code point.
std::string underscoresFor(std::string_view text);

class Underline : public platform::Component {
public:
    // In start, not awake: the copy would otherwise run its own Underline
    // while it is being made.
    void start() override;
};

}  // namespace level_objects
