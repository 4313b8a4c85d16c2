// Reading a JSON text without exceptions: every way the text can be bad
// (syntax, broken UTF-8, a number too large for a double) becomes one message
// that says where in the text it is.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The document, or nothing with `error` set to "line L, column C: what".
std::optional<nlohmann::json> parseJson(std::string_view text, std::string& error);

}  // namespace platform
