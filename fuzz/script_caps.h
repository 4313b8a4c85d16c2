// Inputs the script targets leave out for now, so that fuzzing keeps finding
// new faults instead of these known ones again and again.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace fuzz {

// TODO(hardening): remove once the input-script fixes land: a CR where a
// word would start loops for ever, and a time near 1e300 overflows the frame
// number (undefined behaviour).
inline bool hitsKnownScriptFault(std::string_view text) {
    if (text.find('\r') != std::string_view::npos) return true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::size_t i = pos;
        while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
        double seconds = 0;
        const auto r = std::from_chars(text.data() + i, text.data() + end, seconds);
        if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc{} && std::abs(seconds) > 1e15)) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace fuzz
