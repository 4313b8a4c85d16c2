/*
 * Compares how soon and how evenly the game's window presents frames with a bare window doing the
 * same. Each run is a child process that writes its present times to a file, which presents()
 * reads back once the process has ended. measureWindow() first runs short start-up pairs, then
 * longer pacing pairs, and intervals() boils the gaps between presents down to percentiles. The
 * child's times must come from the same steady clock as steadyNs(), since start-up is the
 * difference between the two. The runs follow one another because they share one times file and
 * one data folder.
 */
#include "bench/window_bench.h"

#include "bench/process_bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

// Declared by hand, as POSIX asks; it is copied below to build the child's environment.
extern char** environ;

namespace bench {

namespace {

namespace fs = std::filesystem;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a program to its end with its output thrown away; the present times it
// wrote (ns on the steady clock), and when it was started.
std::vector<std::int64_t> presents(std::vector<std::string> args, const std::vector<std::string>& env,
                                   const std::string& timesFile, std::int64_t& startedNs) {
    std::error_code ec;
    // Without this, a run that wrote nothing could be credited with the times of the run before
    // it.
    fs::remove(timesFile, ec);
    args.push_back("--frame-times");
    args.push_back(timesFile);
    std::vector<char*> argv;
    // The pointers lead into `args`, which is why both options are appended first: a later
    // push_back could move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Taken before the spawn, so creating the process counts as start-up.
    startedNs = steadyNs();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    std::vector<std::int64_t> out;
    if (rc != 0) return out;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash or a nonzero exit code gives an empty list, which callers take as "no sample", even
    // if some times were written.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
    std::ifstream in(timesFile);
    std::string line;
    while (std::getline(in, line)) {
        const auto dot = line.find('.');
        if (dot == std::string::npos) continue;
        // Whole seconds before the dot, nanoseconds after it: "12.000000345" gives 12,000,000,345.
        // The part after the dot is read as an integer, so it must be padded to nine digits;
        // "12.5" would mean 5 ns, not half a second.
        out.push_back(std::stoll(line.substr(0, dot)) * 1'000'000'000 + std::stoll(line.substr(dot + 1)));
    }
    return out;
}

// The upper middle value of a sorted copy, or 0 when no run gave a sample.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Percentiles are picked by index from the sorted gaps, without interpolation. For 1797 gaps p50
// is index 898 and p99 index 1779, so 17 gaps are longer or equal. Empty input leaves a count of
// 0.
PresentIntervals intervals(std::vector<double> ms) {
    PresentIntervals p;
    if (ms.empty()) return p;
    std::sort(ms.begin(), ms.end());
    p.count = static_cast<long>(ms.size());
    p.p50Ms = ms[ms.size() / 2];
    p.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    p.maxMs = ms.back();
    return p;
}

// The first second of presents is start-up, not pacing.
constexpr std::size_t kWarmPresents = 60;
// At one present a frame, a run leaves 599 gaps after the warm-up, and three runs give 1797.
constexpr long kPresentsPerRun = 660;
constexpr int kPacingRuns = 3;
constexpr int kStartupRuns = 15;

}  // namespace

WindowFigures measureWindow(const std::vector<LevelScript>& levels) {
    WindowFigures f;
    Display display;
    // The zero counts returned here make printWindow() say "not measured", with the reason in the
    // note.
    if (!openDisplay(display, f.note)) return f;
    const std::string game = VELNOR_BINARY, bare = VELNOR_BARE_WINDOW;
    const std::string work =
        (fs::temp_directory_path() / ("velnor-window-bench-" + std::to_string(::getpid()))).string();
    const std::string data = work + "/data", times = work + "/times.txt";
    // Also creates the parent folder, where the children write the times file.
    fs::create_directories(data);
    const std::vector<std::string> env = {"DISPLAY=" + display.name, "SDL_AUDIODRIVER=dummy"};
    const std::vector<std::string> clock = {"--data-dir", data, "--clock", "2026-12-23 10:00:00"};
    auto gameArgs = [&](const std::string& scene, long frames) {
        std::vector<std::string> a = {game, "--scene", scene, "--frames", std::to_string(frames)};
        a.insert(a.end(), clock.begin(), clock.end());
        return a;
    };

    // Turn about, so that a busy moment of the machine weighs on both.
    std::vector<double> gameStart, bareStart;
    // Set by each call of presents() just before its spawn, so it has to be used before the next
    // call.
    std::int64_t started = 0;
    presents(gameArgs("start", 1), env, times, started);  // the store and the file caches warm
    for (int i = 0; i < kStartupRuns; ++i) {
        if (auto t = presents(gameArgs("start", 1), env, times, started); !t.empty())
            gameStart.push_back(static_cast<double>(t.front() - started) / 1e6);
        if (auto t = presents({bare, "--frames", "1"}, env, times, started); !t.empty())
            bareStart.push_back(static_cast<double>(t.front() - started) / 1e6);
    }
    f.startupMs = median(gameStart);
    f.bareStartupMs = median(bareStart);
    // The smaller count, as failed runs are dropped from each list separately.
    f.startupRuns = static_cast<int>(std::min(gameStart.size(), bareStart.size()));

    f.scene = levels.empty() ? "start" : levels.front().scene;
    std::vector<double> gameMs, bareMs;
    auto add = [](const std::vector<std::int64_t>& t, std::vector<double>& to) {
        // The first gap kept is from present 60 to present 61. Gaps are taken within one run's
        // list, so the pause between two processes is never counted, and a run with 61 presents or
        // fewer adds nothing.
        for (std::size_t i = kWarmPresents + 1; i < t.size(); ++i)
            to.push_back(static_cast<double>(t[i] - t[i - 1]) / 1e6);
    };
    for (int i = 0; i < kPacingRuns; ++i) {
        add(presents(gameArgs(f.scene, kPresentsPerRun), env, times, started), gameMs);
        add(presents({bare, "--frames", std::to_string(kPresentsPerRun)}, env, times, started), bareMs);
    }
    f.game = intervals(gameMs);
    f.bare = intervals(bareMs);
    std::error_code ec;
    // A failed removal is ignored, as the figures are already complete.
    fs::remove_all(work, ec);
    return f;
}

void printWindow(const WindowFigures& f) {
    std::printf("\nThe window against the bare SDL2 window (bench/bare/bare_window.cpp), %s:\n", f.note.c_str());
    // Either part alone is enough to print; a ratio without a bare figure then shows as 0.
    if (f.startupRuns == 0 && f.game.count == 0) {
        std::printf("not measured\n");
        return;
    }
    std::printf(
        "first present / the bare program's: %.2f (%.1f ms against %.1f ms from process start, medians of "
        "%d runs each)\n",
        f.bareStartupMs > 0 ? f.startupMs / f.bareStartupMs : 0, f.startupMs, f.bareStartupMs, f.startupRuns);
    std::printf(
        "present interval p99 / the bare program's: %.3f (game on %s: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
        "over %ld intervals; bare: p50 %.2f ms, p99 %.2f ms, max %.2f ms over %ld)\n",
        f.bare.p99Ms > 0 ? f.game.p99Ms / f.bare.p99Ms : 0, f.scene.c_str(), f.game.p50Ms, f.game.p99Ms, f.game.maxMs,
        f.game.count, f.bare.p50Ms, f.bare.p99Ms, f.bare.maxMs, f.bare.count);
}

}  // namespace bench
