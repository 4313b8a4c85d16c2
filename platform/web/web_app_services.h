// Application services in a browser: an address opens in a new tab; the
// player's data folder is the one the page keeps in the browser's storage.
#pragma once

#include "platform/core/app_services.h"
#include "platform/core/log.h"

#include <string>

namespace platform {

class WebAppServices : public BasicAppServices {
public:
    WebAppServices(std::string dataDir, Log& log) : BasicAppServices(std::move(dataDir), &log), log_(log) {}

    void openUrl(std::string_view url) override;

private:
    Log& log_;
};

}  // namespace platform
