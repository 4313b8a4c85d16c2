// Application services of a headless run: quitting ends the run, web
// addresses are only recorded, never opened.
#pragma once

#include "platform/core/app_services.h"
#include "platform/core/log.h"

#include <string>
#include <vector>

namespace platform {

class HeadlessAppServices : public BasicAppServices {
public:
    HeadlessAppServices(std::string dataDir, Log& log) : BasicAppServices(std::move(dataDir), &log), log_(log) {}

    void openUrl(std::string_view url) override;
    const std::vector<std::string>& openedUrls() const { return urls_; }

private:
    Log& log_;
    std::vector<std::string> urls_;
};

}  // namespace platform
