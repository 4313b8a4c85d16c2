/*
 * Builds the web address of an agreement page and hands it to the browser. openAgreementPage takes
 * the address from agreementPageUrl, which reads the host setting again on each call, so a changed
 * setting applies to the next link pressed. The finished address is checked once more before
 * opening, and nothing opens if that check fails.
 */
#include "frontend/agreement_pages.h"

#include "platform/core/engine.h"

namespace frontend {

namespace {

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Dot-separated labels of letters, digits and '-', none empty.
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    // Length of the current label: "a..b" fails at the second dot, and "a." fails at the final
    // return.
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (isHostChar(c)) {
            ++label;
        } else {
            return false;
        }
    }
    return label > 0;
}

bool isPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<std::string> normalizedWebHost(std::string_view text) {
    std::string_view scheme;
    if (text.starts_with("https://")) scheme = "https://";
    else if (text.starts_with("http://")) scheme = "http://";
    else return std::nullopt;
    std::string_view authority = text.substr(scheme.size());
    if (authority.ends_with('/')) authority.remove_suffix(1);
    std::string_view name = authority;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        name = authority.substr(0, colon);
        if (!isPort(authority.substr(colon + 1))) return std::nullopt;
    }
    if (!isHostName(name)) return std::nullopt;
    return std::string(scheme) + std::string(authority);
}

std::string agreementPageUrl(platform::Engine& engine, std::string_view path) {
    const std::string setting = progress::read(engine.store(), kWebHost);
    std::optional<std::string> host = normalizedWebHost(setting);
    if (!host) {
        engine.log().error("setting \"" + std::string(kWebHost.name) + "\" \"" + platform::logValue(setting) +
                           "\" is not an http(s) host; the pages open on " + std::string(kDefaultWebHost));
        host = std::string(kDefaultWebHost);
    }
    // Joined as is: the host has no trailing slash, so the path must bring its own leading one.
    return *host + std::string(path);
}

void openAgreementPage(platform::Engine& engine, std::string_view path) {
    const std::string url = agreementPageUrl(engine, path);
    if (platform::isSafeWebAddress(url)) engine.app().openUrl(url);
}

}  // namespace frontend
