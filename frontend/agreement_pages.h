// The user agreement and the privacy policy: two pages on the publisher's web
// host, opened in the device's browser from the start and login screens.
//
// The host is a setting ("webHost" in the settings store) so a publisher can
// move it without a new build. Whatever the setting holds, the address handed
// to the browser is an http(s) address on a plain host: a value that is not
// "http(s)://host[:port]" is refused and the built-in host is used instead.
#pragma once

#include "progress/stored_keys.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Engine;
}

namespace frontend {

using progress::kDefaultWebHost;
using progress::kWebHost;

inline constexpr std::string_view kUserProtocolPath = "/Index/userProtocol";  // user agreement
inline constexpr std::string_view kUserConcealPath = "/Index/userConceal";    // privacy policy

// "http(s)://host[:port]" without a trailing slash, or nothing when `text`
// is anything else (a path, a query, user info, another scheme, spaces...).
std::optional<std::string> normalizedWebHost(std::string_view text);

// The address of one of the pages above on the configured host; a setting
// that is not a plain host is an error-log line and the default host is used.
std::string agreementPageUrl(platform::Engine& engine, std::string_view path);

// Hands the page to the browser; the screens neither wait for nor check it.
void openAgreementPage(platform::Engine& engine, std::string_view path);

}  // namespace frontend
