#include "platform/web/web_app_services.h"

#include <emscripten.h>

namespace platform {

// Within a few seconds of the tap that asked for it, so no pop-up blocker
// stops it; the game goes on either way.
EM_JS(void, velnorOpenTab, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });

void WebAppServices::openUrl(std::string_view url) {
    if (!isSafeWebAddress(url)) {
        log_.error("refused to open \"" + std::string(url) + "\": only http and https addresses are opened");
        return;
    }
    const std::string address(url);
    velnorOpenTab(address.c_str());
}

}  // namespace platform
