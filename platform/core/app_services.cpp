/*
 * Queues screenshot paths while captures are accepted and refuses them otherwise, and judges web
 * addresses by their text alone.
 */
#include "platform/core/app_services.h"

#include "platform/core/log.h"

namespace platform {

bool BasicAppServices::captureScreenshot(const std::string& path) {
    if (acceptCaptures_) {
        captures_.push_back(path);
        return true;
    }
    if (log_ && !captureReported_)
        log_->error("screen capture is not available in this run; \"" + path + "\" not written");
    captureReported_ = true;
    return false;
}

bool isSafeWebAddress(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("https://")) rest = url.substr(8);
    else if (url.starts_with("http://")) rest = url.substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/') return false;
    for (const char c : url) {
        // Where char is signed, a UTF-8 byte such as 0xc3 would be negative without the cast and
        // be refused as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

}  // namespace platform
