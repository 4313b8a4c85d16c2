// Application services of a headless run: quitting ends the run, web
// addresses are only recorded (and logged), never opened.
#pragma once

#include "platform/core/app_services.h"
#include "platform/core/log.h"

#include <string>
#include <vector>

namespace platform {

class HeadlessAppServices : public AppServices {
public:
    HeadlessAppServices(std::string dataDir, Log& log) : dataDir_(std::move(dataDir)), log_(log) {}

    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    void openUrl(std::string_view url) override;
    RuntimePlatform platform() const override { return RuntimePlatform::LinuxPlayer; }
    std::string persistentDataPath() const override { return dataDir_; }
    std::string dataPath() const override { return dataDir_; }

    const std::vector<std::string>& openedUrls() const { return urls_; }

private:
    std::string dataDir_;
    Log& log_;
    bool quit_ = false;
    std::vector<std::string> urls_;
};

}  // namespace platform
