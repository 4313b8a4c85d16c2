/*
 * Measures whole programs from outside, by starting each one as a child process and reading back
 * its peak memory and wall time. Every measured run goes through spawn(), which puts a helper
 * program in front of the arguments and parses the last line that comes back through a pipe.
 * measureProcesses() runs the levels headless, then the start-up pair in turns, then two windows
 * on a display from openDisplay(), and collects it all in one ProcessFigures. Failed runs leave
 * their figures at zero or out of the list, and printProcesses() relies on those zeros. The game
 * runs share one scratch data folder, removed at the end.
 */
#include "bench/process_bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

// POSIX leaves it to the program to declare this; no header is bound to.
extern char** environ;

namespace bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the helper reported of one run. `ran` is true only if its line could be read and gave exit
// code 0, so check it before using the figures.
struct Outcome {
    bool ran = false;
    long peakKb = 0;
    double ms = 0;
};

// Runs a program, with its output thrown away, through velnor_peak_memory
// (see there why); `stopAfter` > 0 closes it after that many seconds.
Outcome spawn(const std::vector<std::string>& args, double stopAfter = 0, const std::vector<std::string>& env = {}) {
    // The helper comes first, so it is argv[0] and the program that posix_spawn starts; its path
    // is used as it stands, without a search of PATH.
    std::vector<std::string> all = {VELNOR_PEAK_MEMORY};
    if (stopAfter > 0) {
        // The helper's own option has to stand before the measured program's arguments. A
        // stopAfter of 4 is passed as "4.000000".
        all.push_back("--stop-after");
        all.push_back(std::to_string(stopAfter));
    }
    all.insert(all.end(), args.begin(), args.end());
    // argv holds bare pointers into the strings of `all`, so `all` must not change or go away
    // before the spawn. The same holds for envp and envStrings below.
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const std::string& e : env) envStrings.push_back(e);
    std::vector<char*> envp;
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int pipeFds[2];
    Outcome out;
    // A failure here or in the spawn gives an Outcome with `ran` false; no error is thrown or
    // printed.
    if (::pipe(pipeFds) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end, of no use
    // there, is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed too before reading starts: while any write end is open, the
    // read loop would never see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return out;
    }
    // The program's own output goes to the helper's standard output too: the
    // helper's line is the last one.
    std::string text;
    char buf[4096];
    // Read to the end before waiting for the child. The other way round, a child with more output
    // than the pipe holds would block on its write while the parent waits for it to exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Without a newline find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // line. For "loaded\n5120 83.5 0" it is "5120 83.5 0": 5120 KB, 83.5 ms, exit code 0.
    const std::string last = text.substr(text.find_last_of('\n') + 1);
    long kb = 0;
    double ms = 0;
    int code = -1;
    if (std::sscanf(last.c_str(), "%ld %lf %d", &kb, &ms, &code) == 3) {
        out.ran = code == 0;
        out.peakKb = kb;
        out.ms = ms;
    }
    return out;
}

// Only builds the path and creates nothing. The process id keeps two benchmarks running at once
// out of each other's folder.
std::string scratch(const std::string& what) {
    return (fs::temp_directory_path() / ("velnor-bench-" + what + "-" + std::to_string(::getpid()))).string();
}

// Sorts its own copy. With an even count it takes the upper of the two middle values, not their
// mean: of 1, 2, 3, 4 it returns 3. Empty input gives 0.
double median(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Both programs in turns, so that a busy moment of the machine weighs on both.
void medianMs(const std::vector<std::string>& a, const std::vector<std::string>& b, int runs, double& aMs,
              double& bMs) {
    // Only runs that succeeded are kept, so the two lists may differ in length, and a program that
    // never ran gets a median of 0.
    std::vector<double> as, bs;
    for (int i = 0; i < runs; ++i) {
        if (const Outcome o = spawn(a); o.ran) as.push_back(o.ms);
        if (const Outcome o = spawn(b); o.ran) bs.push_back(o.ms);
    }
    aMs = median(as);
    bMs = median(bs);
}

// How long each window stays up before the helper stops it. The bare window is given one more, 5,
// as its own argument.
constexpr double kWindowSeconds = 4;

}  // namespace

// Ends only a server that openDisplay() started. The test matters: kill() with process id 0 would
// signal this program's whole process group. Waiting afterwards leaves no zombie behind.
Display::~Display() {
    if (xvfb) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
}

// An empty DISPLAY counts as none. With a display already there d.xvfb stays 0, so the destructor
// leaves that server alone. `note` is filled in on success and on failure.
bool openDisplay(Display& d, std::string& note) {
    if (const char* env = std::getenv("DISPLAY"); env && *env) {
        d.name = env;
        note = "display " + d.name;
        return true;
    }
    for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
        if (::access(path, X_OK) != 0) continue;
        // Gives numbers from 90 to 189, away from the low ones real displays use; process id 12345
        // gives ":135".
        d.name = ":" + std::to_string(90 + ::getpid() % 100);
        const std::string display = d.name;
        char* argv[] = {const_cast<char*>(path),           const_cast<char*>(display.c_str()),
                        const_cast<char*>("-screen"),      const_cast<char*>("0"),
                        const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"),          nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&d.xvfb, path, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // If the server found cannot be started, the other path is not tried; the function ends
        // with the note below.
        if (rc != 0) break;
        // posix_spawn returns as soon as the process exists, so the server gets time to start
        // listening before a window connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        note = "a virtual display of Xvfb";
        return true;
    }
    note = "no display and no Xvfb (apt-get install xvfb), so no window";
    return false;
}

ProcessFigures measureProcesses(const std::vector<LevelScript>& levels) {
    ProcessFigures f;
    const std::string bareHeadless = VELNOR_BARE_HEADLESS, bareWindow = VELNOR_BARE_WINDOW, game = VELNOR_BINARY;
    const std::string data = scratch("process");
    // The script's length in frames becomes seconds at 60 frames a second: 1800 frames give 30
    // seconds. The clock is fixed, so the date is the same in each run.
    auto headlessRun = [&](const LevelScript& level) {
        return std::vector<std::string>{
            game,        "--headless", "--scene",
            level.scene, "--seconds",  std::to_string(static_cast<double>(level.frames) / 60),
            "--input",   level.file,   "--data-dir",
            data,        "--clock",    "2026-12-23 10:00:00"};
    };
    for (const LevelScript& level : levels) {
        spawn(headlessRun(level));  // the store and the file caches warm
        const Outcome o = spawn(headlessRun(level));
        // A level whose run failed is left out of the list rather than listed with 0 KB.
        if (o.ran) f.headless.push_back({level.scene, o.peakKb});
    }
    const Outcome bare = spawn({bareHeadless});
    f.bareHeadlessKb = bare.ran ? bare.peakKb : 0;

    if (!levels.empty()) {
        const LevelScript& first = levels.front();
        // An odd count, so when all runs succeed the median is the true middle one, the 21st of
        // 41.
        constexpr int kRuns = 41;
        medianMs({game, "--headless", "--scene", first.scene, "--seconds", "0", "--data-dir", data, "--clock",
                  "2026-12-23 10:00:00"},
                 {bareHeadless}, kRuns, f.startupMs, f.bareStartupMs);
    }

    // The window on the busiest level: the one with the most frames a play.
    const auto busiest = std::max_element(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
        // Compares the number of scripted input events. On a tie max_element keeps the earlier
        // level.
        return a.events.events.size() < b.events.events.size();
    });
    // Declared outside the `if`, so a virtual server lives until this function returns, after both
    // windows have closed.
    Display display;
    if (busiest != levels.end() && openDisplay(display, f.windowNote)) {
        f.windowScene = busiest->scene;
        const std::vector<std::string> env = {"DISPLAY=" + display.name, "SDL_AUDIODRIVER=dummy"};
        const Outcome w = spawn({game, "--scene", busiest->scene, "--data-dir", data, "--clock", "2026-12-23 10:00:00"},
                                kWindowSeconds, env);
        const Outcome b = spawn({bareWindow, std::to_string(kWindowSeconds + 1)}, kWindowSeconds, env);
        // Both or neither: a ratio needs both figures, and windowKb left at 0 tells
        // printProcesses() that there is none. If both failed, the note names the game's window
        // only.
        if (w.ran && b.ran) {
            f.windowKb = w.peakKb;
            f.bareWindowKb = b.peakKb;
        } else {
            f.windowNote += w.ran ? "; the bare window did not run" : "; the game's window did not run";
        }
    }
    std::error_code ec;
    // With an error code the removal does not throw, so leftover files cannot cost the figures.
    fs::remove_all(data, ec);
    return f;
}

namespace {
double mb(long kb) { return static_cast<double>(kb) / 1024; }
// 0 stands for "no ratio" when the bare program gave no figure, instead of a division by zero.
double ratio(long a, long b) { return b ? static_cast<double>(a) / static_cast<double>(b) : 0; }
}  // namespace

void printProcesses(const ProcessFigures& f) {
    std::printf("\nWhole processes against bare programs (bench/bare):\n");
    for (const auto& l : f.headless)
        std::printf("peak memory, headless %s / bare SDL2+SDL2_ttf+Bullet program: %.2f (%.1f MB against %.1f MB)\n",
                    l.scene.c_str(), ratio(l.peakKb, f.bareHeadlessKb), mb(l.peakKb), mb(f.bareHeadlessKb));
    if (f.windowKb)
        std::printf("peak memory, window on %s / bare SDL2 window: %.2f (%.1f MB against %.1f MB, %s)\n",
                    f.windowScene.c_str(), ratio(f.windowKb, f.bareWindowKb), mb(f.windowKb), mb(f.bareWindowKb),
                    f.windowNote.c_str());
    else std::printf("peak memory, window: not measured (%s)\n", f.windowNote.c_str());
    std::printf(
        "start-up of a headless run (to the end of --seconds 0) / the bare program's: %.2f (%.2f ms against "
        "%.2f ms, medians)\n",
        f.bareStartupMs > 0 ? f.startupMs / f.bareStartupMs : 0, f.startupMs, f.bareStartupMs);
}

}  // namespace bench
