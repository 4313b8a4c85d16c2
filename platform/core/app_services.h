// What the game asks of the application around it: quitting, the browser,
// the platform's name and folders. Desktop and headless runs supply their own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Log;

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsPlayer, OSXPlayer };

class AppServices {
public:
    virtual ~AppServices() = default;
    // Ends the run after the current frame.
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
    // Hands an http(s) address to the browser; other schemes are refused.
    virtual void openUrl(std::string_view url) = 0;
    virtual RuntimePlatform platform() const = 0;
    // Where the game keeps what lasts (the settings store lives here).
    virtual std::string persistentDataPath() const = 0;
    // The game's own data folder.
    virtual std::string dataPath() const = 0;
    // Saves what the screen shows to a PNG file at `path`; false when the
    // run cannot capture its screen. Runs that draw override it.
    virtual bool captureScreenshot(const std::string& path) {
        (void)path;
        return false;
    }
};

// The parts every implementation shares: the quit flag and one data folder.
// Subclasses decide what opening an address means.
class BasicAppServices : public AppServices {
public:
    // `log`, if given, hears of what cannot be done (a screen capture).
    explicit BasicAppServices(std::string dataDir, Log* log = nullptr) : dataDir_(std::move(dataDir)), log_(log) {}
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    RuntimePlatform platform() const override { return RuntimePlatform::LinuxPlayer; }
    std::string persistentDataPath() const override { return dataDir_; }
    std::string dataPath() const override { return dataDir_; }
    // Without a drawing run: one error-log line, the first time. A run that
    // draws turns acceptCaptures on and, after drawing a frame, saves what
    // takeCaptures() hands it.
    bool captureScreenshot(const std::string& path) override;
    void acceptCaptures(bool accept) { acceptCaptures_ = accept; }
    std::vector<std::string> takeCaptures() { return std::exchange(captures_, {}); }

private:
    std::string dataDir_;
    Log* log_ = nullptr;
    bool quit_ = false;
    bool captureReported_ = false;
    bool acceptCaptures_ = false;
    std::vector<std::string> captures_;
};

// True for an absolute http or https address without control characters:
// the only addresses the game may hand to a browser.
bool isSafeWebAddress(std::string_view url);

}  // namespace platform
