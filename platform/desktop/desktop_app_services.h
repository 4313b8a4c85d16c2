// Application services on a desktop: the browser through xdg-open, the
// player's data folder from SDL's preference path.
#pragma once

#include "platform/core/app_services.h"
#include "platform/core/log.h"

#include <optional>
#include <string>

namespace platform {

class DesktopAppServices : public BasicAppServices {
public:
    DesktopAppServices(std::string dataDir, Log& log) : BasicAppServices(std::move(dataDir), &log), log_(log) {}

    // The address goes to xdg-open as one argument, never through a shell.
    void openUrl(std::string_view url) override;

private:
    Log& log_;
};

// The player's data folder (SDL_GetPrefPath), or nothing when the system
// has none (no XDG_DATA_HOME and no HOME), with `error` saying so.
std::optional<std::string> defaultDataDir(std::string& error);

// The folder of the game's scene files, found from where the program is
// (SDL_GetBasePath), so a built or installed copy runs from anywhere: a
// `scenes` folder beside the program (the build tree links one there), else
// `../share/velnor/scenes` (an installed copy). Nothing, with `error`
// saying where it looked, when neither holds an index.json.
std::optional<std::string> defaultSceneDir(std::string& error);

}  // namespace platform
