/*
 * Hands web addresses to the desktop's opener and works out two folders from SDL: one for the
 * player's data, one for the scene files. Opening an address starts a child process and returns
 * without waiting for it, with failures going to the log. The folder lookups return nothing on
 * failure and put the reason in `error`, which names the option that sets the folder by hand.
 */
#include "platform/desktop/desktop_app_services.h"

#include <SDL.h>

#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace platform {

void DesktopAppServices::openUrl(std::string_view url) {
    if (!isSafeWebAddress(url)) {
        log_.error("refused to open \"" + std::string(url) + "\": only http and https addresses are opened");
        return;
    }
    std::string program = "xdg-open";
    // The view need not end in a null and argv needs writable characters, so both arguments are
    // local strings that outlive the spawn call.
    std::string address(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        log_.error("could not start xdg-open to open " + address);
        return;
    }
    // Reaped on the side so that the frame never waits for the browser.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

std::optional<std::string> defaultDataDir(std::string& error) {
    char* path = SDL_GetPrefPath("velnor", "velnor");
    if (!path) {
        error = std::string("no folder for the player's data (set HOME or XDG_DATA_HOME, or pass --data-dir): ") +
                SDL_GetError();
        return std::nullopt;
    }
    std::string out(path);
    SDL_free(path);
    // SDL's path ends in a separator: "/a/velnor/" becomes "/a/velnor".
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::optional<std::string> defaultSceneDir(std::string& error) {
    char* base = SDL_GetBasePath();
    if (!base) {
        error = std::string("cannot tell where the program is (pass --scene-dir): ") + SDL_GetError();
        return std::nullopt;
    }
    const std::filesystem::path program(base);
    SDL_free(base);
    const std::filesystem::path candidates[] = {program / "scenes", program / ".." / "share" / "velnor" / "scenes"};
    for (const auto& dir : candidates) {
        // With an error code, a missing or unreadable candidate counts as a miss instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / "index.json", ec))
            return std::filesystem::weakly_canonical(dir, ec).string();
    }
    error = "no scene files beside the program (looked in " + candidates[0].string() + " and " +
            candidates[1].lexically_normal().string() + "; pass --scene-dir)";
    return std::nullopt;
}

}  // namespace platform
