/*
 * Records each web address that passes the check in a list; a refused one is only logged.
 */
#include "platform/headless/headless_app_services.h"

namespace platform {

void HeadlessAppServices::openUrl(std::string_view url) {
    if (!isSafeWebAddress(url)) {
        log_.error("refused to open \"" + std::string(url) + "\": only http and https addresses are opened");
        return;
    }
    urls_.emplace_back(url);
}

}  // namespace platform
