// velnor: the game. With a display it opens a window; with --headless (or
// without a display) it runs a scene at a fixed step for tests and demos.
#include "app/component_list.h"
#include "app/mission_commands.h"
#include "app/session.h"
#include "app/store_commands.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <exception>
#include <string>

namespace {

// CLI11 writes straight into the variables bound below, so they must still exist when parse runs.
// After parsing, a subcommand takes precedence over playing the game, and the result of whatever
// ran becomes the exit code.
int run(int argc, char** argv) {
    CLI::App cli{"Velnor: tap to jump from wall to wall and climb the shaft."};
    // No subcommand at all means playing the game.
    cli.require_subcommand(0, 1);
    cli.set_version_flag("--version", "velnor " VELNOR_VERSION);

    app::RunOptions options;
    bool headless = false;
    cli.add_flag("--headless", headless, "run without a window, audio or real time");
    // capture_default_str puts the value the variable holds at this moment into the help, so the
    // defaults shown are those of RunOptions.
    cli.add_option("--scene", options.scene, "scene to start in")->capture_default_str();
    cli.add_option("--seconds", options.seconds, "headless: seconds of game to run")->capture_default_str();
    cli.add_option("--input", options.inputFile, "headless: input script to play")->check(CLI::ExistingFile);
    cli.add_option("--data-dir", options.dataDir, "folder of the player's data (default: the system's)");
    cli.add_option("--seed", options.seed, "seed of the random numbers")->capture_default_str();
    cli.add_option("--clock", options.clock, "wall clock at start, \"YYYY-MM-DD HH:MM:SS\"");
    cli.add_option("--scene-dir", options.sceneDir, "folder of the scene files (default: the one beside the program)");
    // Held as text for parsing only and turned into `options.sdkManual` below. IsMember lets just
    // the two names through, so whatever is not "manual" there is "auto".
    std::string sdkMode = "auto";
    cli.add_option("--sdk", sdkMode,
                   "the publisher SDK stand-in: auto answers by itself, manual only through "
                   "input-script sdk events")
        ->check(CLI::IsMember({"auto", "manual"}))
        ->capture_default_str();
    cli.add_option("--channel-id", options.channelId, "channel id the SDK stand-in reports")->capture_default_str();
    cli.add_option("--record", options.recordFile, "window: write what the player does as an input script");
    cli.add_option("--lang", options.language, "language of the texts (default: the system's preferred one)")
        ->check(CLI::IsMember({"zh", "en"}));
    cli.add_option("--frames", options.frameLimit, "window: quit after this many presented frames")
        ->check(CLI::PositiveNumber);
    cli.add_option("--frame-times", options.frameTimesFile,
                   "window: write the time of each present to this file (seconds on the monotonic clock, one a line)");
    cli.add_option("--pacing", options.pacing,
                   "window: locked takes one game step per present, blended steps by real time and draws between "
                   "steps, auto locks where the display runs at 60 Hz")
        ->check(CLI::IsMember({"auto", "locked", "blended"}))
        ->capture_default_str();
    cli.add_option("--screenshot-dir", options.screenshotDir,
                   "headless: folder where input-script screenshot events write NAME.png");

    auto* store = cli.add_subcommand("store", "read or change the settings store");
    store->require_subcommand(1);
    // Shared by dump and set, of which one runs. It is separate from the game's own
    // `options.dataDir`, so the folder has to be given after the subcommand's name.
    std::string storeDir;
    auto* dump = store->add_subcommand("dump", "print the whole store as JSON");
    dump->add_option("--data-dir", storeDir, "folder of the player's data");
    auto* set = store->add_subcommand("set", "set one value");
    // The value stays text here, since how to read it depends on `type`.
    std::string key, type, value;
    set->add_option("--data-dir", storeDir, "folder of the player's data");
    set->add_option("key", key, "key")->required();
    set->add_option("type", type, "int, float or text")->required()->check(CLI::IsMember({"int", "float", "text"}));
    set->add_option("value", value, "value")->required();

    auto* missions = cli.add_subcommand("missions", "read or write a mission data file");
    missions->require_subcommand(1);
    std::string missionFile;
    auto* missionDump = missions->add_subcommand("dump", "print the file's missions as one line of JSON");
    missionDump->add_option("file", missionFile, "mission data file")->required();
    auto* missionWrite = missions->add_subcommand("write", "write the file from JSON on standard input");
    missionWrite->add_option("file", missionFile, "mission data file")->required();

    auto* components =
        cli.add_subcommand("components", "list every component a scene file may name, with its fields and methods");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests also arrive as ParseError; exit prints them and returns 0. Its
        // various codes for real mistakes are folded into 2, which runHeadless also returns for
        // options it cannot use.
        const int code = cli.exit(e);
        return code == 0 ? 0 : 2;
    }

    options.sdkManual = sdkMode == "manual";
    // A subcommand converts to true when it was given. `store` and `missions` need no test of
    // their own, because each requires one of its subcommands.
    if (*dump) return app::storeDump(storeDir);
    if (*set) return app::storeSet(storeDir, key, type, value);
    if (*components) return app::listComponents();
    if (*missionDump) return app::missionsDump(missionFile);
    if (*missionWrite) return app::missionsWrite(missionFile);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display, so DISPLAY="" alone leads to the
    // headless run.
    const bool hasDisplay = (display && *display) || (wayland && *wayland);
    if (headless || !hasDisplay) return app::runHeadless(options);
    return app::runWindow(options);
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever escapes (out of memory, a file system refusing) ends the run
    // with one line saying so, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        app::printError(std::string("velnor: ") + e.what());
    } catch (...) {
        app::printError("velnor: stopped by an unknown error");
    }
    // Reached only after one of the handlers above. The 1 keeps a run that broke off apart from
    // the 2 of a bad command line.
    return 1;
}
