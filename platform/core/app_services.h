// What the game asks of the application around it: quitting, the browser,
// the platform's name and folders. Desktop and headless runs supply their own.
#pragma once

#include <string>
#include <string_view>

namespace platform {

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
};

// True for an absolute http or https address without control characters:
// the only addresses the game may hand to a browser.
bool isSafeWebAddress(std::string_view url);

}  // namespace platform
