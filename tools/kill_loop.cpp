// The kill loop: the game, killed with SIGKILL at random moments while it
// plays a script, must never lose what it wrote to the store in a frame it
// finished.
//
//   velnor_killloop [--kills N] [--seconds S] [--seed N] [--scenarios game,level2,flow]
//                   [--series-every N] [--binary PATH] [--levels DIR] [--keep DIR] [--verbose]
//
// --kills 0 means no limit (then --seconds must bound the loop); the seed
// picks the kill moments and the scenarios (the game itself always runs with
// seed 1 and a fixed clock).
//
// First, for every scenario (a scene, a committed input script, a length),
// the run is played uninterrupted in this process with the same options the
// child gets. After every frame the loop notes what the game has written to
// the store so far (the trace) and checks that the store's file, read through
// a read-only connection of its own, holds exactly that. The script is then
// given frame markers (kill_script.h) where the store changes and every 8
// frames; the marked run must leave the same trace. The real game binary
// plays the marked run to its end three times: it must leave the same log
// and the content after the quit, and these runs measure how long a run
// takes and how many writes it makes to the store's files and its log. (The
// checks are also shown to fail on that folder with a value added, and on an
// empty one.)
//
// Then, until --kills kills are done or --seconds have passed: the game is
// started as a child in a fresh, empty data folder and killed at a random
// moment: early (in the first fifth of a run: start-up, the store's
// creation), up to 0.3 ms after its n-th write to the store's files (the
// first few, which make the file, more often) or to its log, or at any time
// up to a little past the run's end. (Frames take microseconds and start-up
// much of a run: the writes are what places kills among the commits.) Every
// --series-every-th kill instead continues a series of runs in one shared
// data folder, each starting from what the last kill left there (a new
// series starts every 20 runs); such a run is first played uninterrupted in
// this process from a copy of the folder, for its own trace.
//
// THE RULE CHECKED AFTER EVERY KILL
//
// A log line "debug F: ..." or "error F: ..." carries the number F of the
// frame that runs while it is written (frames count from 1; 0 is start-up).
// Some lines come after frame F's commit (a scene load's at the frame's end,
// the input script's before frame F+1), none before frame F starts. The
// game's log writes every line through at once (standard output is flushed
// after each line, standard error is unbuffered), so every line in the
// child's output was written before the kill; a cut-off last line counts when
// its frame number is whole. Frame F starts only after frame F-1 has
// returned, and a frame returns only after the store's end-of-frame commit. A
// frame marker tagged F is written before frame F+1 starts, after frame F has
// returned. So, with F the highest frame number in the child's output and M
// the highest of its whole marker lines (0 when there is none):
//
//     the store the child leaves holds exactly what the uninterrupted run had
//     written by the end of some frame G >= max(F - 1, M).
//
// "By the end of frame 0" is the starting content (what the scene writes as
// it loads before the first frame is the first frame's commit), and the
// frame after the last one stands for the content after the quit. Later
// frames may be in flight: any of their commits may be there or not, but no
// torn commit and nothing older. A child that ended by itself must have
// exited 0, with the whole log of the uninterrupted run, and left the content
// after the quit.
//
// Also checked after every kill: the child's log is the start of the
// uninterrupted run's log (the same run, so the trace applies); the game's
// own store backend opens a copy of the folder without an error line; no
// file in the folder was moved aside. In a series: no progress that only
// grows (stars, unlock flags, the best coin count, the accepted agreement)
// is lower than after the series' last run.
//
// Every failure prints the kill, the child's last frames and the expected and
// the actual store; the exit status is 1 after any failure (or an
// interruption), 0 otherwise. The loop reaps every child and removes its
// temporary folder, also when interrupted by SIGINT or SIGTERM.
#include "app/headless_run.h"
#include "platform/core/log.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "tools/kill_child.h"
#include "tools/kill_script.h"
#include "tools/kill_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using killloop::Content;
using killloop::KillPlan;
using killloop::Trace;
using Clock = std::chrono::steady_clock;

constexpr const char* kClock = "2026-12-23 10:00:00";
constexpr std::uint64_t kGameSeed = 1;
constexpr int kSeriesLength = 20;
constexpr int kMaxFailures = 10;

struct Scenario {
    const char* name;
    const char* scene;
    const char* script;
    double seconds;
};

// A finished level with one commit at its end, the coin level with a commit
// at every coin, and a new player's way from the start screen through a
// revived level (agreement, channel id, lives, a finish).
constexpr Scenario kScenarios[] = {
    {"game", "game", "game_finish.txt", 15},
    {"level2", "level2", "level2_three_stars.txt", 26},
    {"flow", "start", "new_player_flow.txt", 32},
};

struct Options {
    long kills = 1000;
    double seconds = 0;  // 0: no time budget
    std::uint64_t seed = 1;
    std::vector<const Scenario*> scenarios;
    int seriesEvery = 4;
    std::string binary = VELNOR_BINARY;
    std::string levels = VELNOR_LEVELS;
    std::string keep;
    bool verbose = false;
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
}

// A log as whole lines and a cut-off rest, with the data folder's path
// replaced (runs in different folders write the same log otherwise).
struct LogText {
    std::vector<std::string> lines;
    std::string rest;
};

LogText splitLog(std::string text, const fs::path& dataDir) {
    replaceAll(text, dataDir.string(), "<data>");
    LogText log;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        log.lines.push_back(text.substr(from, end - from));
    log.rest = text.substr(from);
    return log;
}

// The frame number of "debug F: ..." or "error F: ..."; nothing when the
// line is cut off before the colon or is no log line.
std::optional<std::int64_t> lineFrame(const std::string& line) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const std::string_view level(line.data(), space);
    if (level != "debug" && level != "error") return std::nullopt;
    const std::size_t colon = line.find(':', space);
    if (colon == std::string::npos) return std::nullopt;
    std::int64_t frame = 0;
    const char* first = line.data() + space + 1;
    const auto [end, ec] = std::from_chars(first, line.data() + colon, frame);
    if (ec != std::errc() || end != line.data() + colon) return std::nullopt;
    return frame;
}

// What a log shows of the frames the child reached.
struct FramesSeen {
    std::int64_t started = 0;   // the highest frame of any line
    std::int64_t finished = 0;  // the highest frame a marker reports finished
};

void addFrames(const LogText& log, FramesSeen& seen) {
    for (const auto& line : log.lines) {
        const std::int64_t frame = lineFrame(line).value_or(0);
        seen.started = std::max(seen.started, frame);
        if (killloop::isFrameMarker(line)) seen.finished = std::max(seen.finished, frame);
    }
    seen.started = std::max(seen.started, lineFrame(log.rest).value_or(0));
}

// Empty when `got` is how `want` starts (the whole of it when `whole`).
std::string compareLogs(const char* stream, const LogText& want, const LogText& got, bool whole) {
    std::size_t i = 0;
    for (; i < got.lines.size(); ++i)
        if (i >= want.lines.size() || got.lines[i] != want.lines[i])
            return std::string(stream) + " line " + std::to_string(i + 1) + " is \"" + got.lines[i] +
                   "\", the uninterrupted run's is " +
                   (i < want.lines.size() ? "\"" + want.lines[i] + "\"" : std::string("missing"));
    if (!got.rest.empty() && (i >= want.lines.size() || !want.lines[i].starts_with(got.rest)))
        return std::string(stream) + " ends in \"" + got.rest + "\", which does not begin line " +
               std::to_string(i + 1) + " of the uninterrupted run";
    if (whole && (!got.rest.empty() || got.lines.size() != want.lines.size()))
        return std::string(stream) + " has " + std::to_string(got.lines.size()) + " lines, the uninterrupted run's " +
               std::to_string(want.lines.size());
    return {};
}

struct Reference {
    Trace trace;
    LogText out, err;
    std::vector<std::string> commitGaps;  // frames whose writes the file did not hold at their end
};

std::vector<std::string> childArgs(const Options& o, const Scenario& s, const std::string& script,
                                   const fs::path& dataDir) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", s.seconds);
    return {o.binary,  "--headless", "--scene",    s.scene,          "--seconds", seconds,
            "--input", script,       "--data-dir", dataDir.string(), "--seed",    std::to_string(kGameSeed),
            "--clock", kClock};
}

std::string commandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) {
        if (!line.empty()) line += " ";
        line += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
    }
    return line;
}

// Plays the run in this process as the game's headless runner does, noting
// after every frame what the game has written to the store so far.
std::optional<Reference> playReference(const Scenario& s, const std::string& script, const fs::path& dataDir,
                                       const fs::path& logDir, std::string& error) {
    const fs::path outFile = logDir / "reference.out", errFile = logDir / "reference.err";
    Reference ref;
    {
        std::FILE* out = std::fopen(outFile.c_str(), "wb");
        std::FILE* err = std::fopen(errFile.c_str(), "wb");
        if (!out || !err) {
            if (out) std::fclose(out);
            if (err) std::fclose(err);
            error = "cannot write the reference run's log in " + logDir.string();
            return std::nullopt;
        }
        platform::StreamLog log(out, err);
        app::RunOptions options;
        options.scene = s.scene;
        options.seconds = s.seconds;
        options.inputFile = script;
        options.dataDir = dataDir.string();
        options.seed = kGameSeed;
        options.clock = kClock;
        options.log = &log;
        auto run = app::HeadlessRun::open(options, error);
        if (run) {
            // The trace holds what the game has written by the end of each
            // frame; the file must hold the same then.
            killloop::CommittedReader reader(app::storeFile(options.dataDir));
            auto committedMatches = [&](std::int64_t frame, const Content& written) {
                auto committed = reader.read(error);
                if (committed && !killloop::sameContent(*committed, written) && ref.commitGaps.size() < 3)
                    ref.commitGaps.push_back("after frame " + std::to_string(frame) +
                                             " the store file lacks what the game wrote by then:\n" +
                                             killloop::difference(written, *committed));
                return committed.has_value();
            };
            // Frame 0: what the store held at the start (writes made while
            // the scene loads belong to the first frame's commit).
            auto start = reader.read(error);
            bool ok = start.has_value();
            if (ok) ref.trace.record(0, std::move(*start));
            const auto frames = static_cast<std::int64_t>(std::llround(s.seconds * app::kFramesPerSecond));
            while (ok && run->frames() < frames && !run->session().app().quitRequested()) {
                run->frame();
                Content written = run->session().store().entries();
                ok = committedMatches(run->frames(), written);
                ref.trace.record(run->frames(), std::move(written));
            }
            run->engine().applicationQuit();
            const std::int64_t last = run->frames();
            Content written = run->session().store().entries();
            run.reset();
            ok = ok && committedMatches(last + 1, written);
            ref.trace.record(last + 1, std::move(written));
            if (!ok) error = "reading the reference run's store: " + error;
            else error.clear();
        }
        std::fclose(out);
        std::fclose(err);
    }
    if (!error.empty()) return std::nullopt;
    ref.out = splitLog(readFile(outFile), dataDir);
    ref.err = splitLog(readFile(errFile), dataDir);
    return ref;
}

struct Prepared {
    const Scenario* scenario;
    std::string script;  // with frame markers
    Reference reference;
    std::int64_t runMicroseconds = 0;
    int storeWrites = 0;
    int logWrites = 0;
    std::set<std::size_t> statesSeen;  // trace states that fresh kills left
    long kills = 0;
};

enum class Moment { Early, AfterStoreWrite, AfterLogWrite, AnyTime };

struct Chosen {
    KillPlan plan;
    Moment moment;
};

Chosen choosePlan(std::mt19937_64& rng, const Prepared& p) {
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, std::max(lo, hi))(rng);
    };
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    Chosen c{{}, Moment::AnyTime};
    KillPlan& plan = c.plan;
    const auto spin = [&] { return uniform(0, 1) ? uniform(0, 300) : 0; };
    if (u < 0.1) {
        c.moment = Moment::Early;
        plan.when = KillPlan::When::AfterMicroseconds;
        plan.microseconds = uniform(0, p.runMicroseconds / 5);
    } else if (u < 0.4 && p.storeWrites > 0) {
        c.moment = Moment::AfterStoreWrite;
        plan.when = KillPlan::When::AfterStoreWrites;
        // The first writes make the file: a kill among them is worth more.
        plan.writes = static_cast<int>(uniform(1, u < 0.175 ? std::min(4, p.storeWrites) : p.storeWrites));
        plan.spinMicroseconds = spin();
    } else if (u < 0.7 && p.logWrites > 0) {
        c.moment = Moment::AfterLogWrite;
        plan.when = KillPlan::When::AfterLogWrites;
        plan.writes = static_cast<int>(uniform(1, p.logWrites));
        plan.spinMicroseconds = spin();
    } else {
        plan.when = KillPlan::When::AfterMicroseconds;
        plan.microseconds = uniform(0, p.runMicroseconds * 11 / 10);
    }
    return c;
}

std::string planText(const KillPlan& plan) {
    switch (plan.when) {
        case KillPlan::When::Never: return "not killed";
        case KillPlan::When::AfterMicroseconds:
            return "kill " + std::to_string(plan.microseconds) + " us after the start";
        case KillPlan::When::AfterStoreWrites:
        case KillPlan::When::AfterLogWrites:
            return "kill " + std::to_string(plan.spinMicroseconds) + " us after " +
                   (plan.when == KillPlan::When::AfterStoreWrites ? "store" : "log") + " write " +
                   std::to_string(plan.writes);
    }
    return {};
}

std::string stateName(const Trace& trace, const Trace::State& s) {
    auto frame = [&](std::int64_t f) { return f == trace.lastFrame() ? std::string("the quit") : std::to_string(f); };
    return s.first == s.last ? "frame " + frame(s.first) : "frames " + frame(s.first) + " to " + frame(s.last);
}

struct Check {
    std::vector<std::string> failures;
    bool ruleBroken = false;  // the content is no state the rule allows
    const Trace::State* matched = nullptr;
    Content content;
};

// Every check made after one run of the child, against its run's reference.
Check checkRun(const Reference& ref, const killloop::ChildOutcome& child, const fs::path& dataDir,
               const fs::path& logDir, const fs::path& scratch) {
    Check c;
    auto fail = [&](std::string what) { c.failures.push_back(std::move(what)); };
    if (!child.error.empty()) fail("the child could not be run: " + child.error);
    if (child.hung) fail("the child ran past its time limit");
    const bool endedByItself = !child.killed && !child.hung && !child.interrupted;
    if (endedByItself && child.exitCode != 0)
        fail(child.signal ? "the child died of signal " + std::to_string(child.signal)
                          : "the child exited with " + std::to_string(child.exitCode));

    const LogText out = splitLog(readFile(logDir / "child.out"), dataDir);
    const LogText err = splitLog(readFile(logDir / "child.err"), dataDir);
    if (auto d = compareLogs("standard output", ref.out, out, endedByItself); !d.empty()) fail(d);
    if (auto d = compareLogs("standard error", ref.err, err, endedByItself); !d.empty()) fail(d);
    FramesSeen seen;
    addFrames(out, seen);
    addFrames(err, seen);

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataDir, ec))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            fail("the child moved a file aside: " + entry.path().filename().string());

    killloop::Loaded loaded = killloop::loadAsTheGameWould(dataDir, scratch);
    for (const auto& line : loaded.errors) fail("opening the store wrote an error: " + line);
    c.content = std::move(loaded.content);

    const Trace& trace = ref.trace;
    const std::int64_t earliest =
        endedByItself ? trace.lastFrame() : std::max<std::int64_t>({0, seen.started - 1, seen.finished});
    c.matched = trace.matchFrom(c.content, earliest);
    if (!c.matched) {
        c.ruleBroken = true;
        const Trace::State& expected = trace.at(earliest);
        const Trace::State* older = trace.matchAnywhere(c.content);
        fail(std::string(older ? "the store lost writes of frames the child had finished"
                               : "the store holds content the run never had at the end of a frame") +
             ": the child's log reaches frame " + std::to_string(seen.started) + " (frame " +
             std::to_string(seen.finished) +
             " finished), so the store must hold what the run had written by the end of frame " +
             std::to_string(earliest) + " or a later one\n  expected (" + stateName(trace, expected) +
             ", or a later state):\n" + killloop::describe(expected.content) + "  actual:\n" +
             killloop::describe(c.content) + "  difference:\n" + killloop::difference(expected.content, c.content) +
             "  the actual content is " +
             (older ? "the run's state at " + stateName(trace, *older)
                    : std::string("no state of the uninterrupted run")));
    }
    return c;
}

// The checks must be able to fail: after the whole log of the run, neither a
// store that kept nothing nor the kept store with one more value may pass.
std::vector<std::string> ruleCanFail(const Reference& ref, const killloop::ChildOutcome& child, const fs::path& dataDir,
                                     const fs::path& logDir, const fs::path& scratch) {
    std::vector<std::string> problems;
    {
        platform::MemoryLog log;
        auto backend = platform::openSqliteStore(dataDir / "settings.db", log);
        const platform::StoredEntry check{"kill-loop-check", std::int32_t{1}};
        backend->commit(std::span<const platform::StoredEntry>(&check, 1), false);
    }
    auto lost = [&](const killloop::ChildOutcome& outcome) {
        return checkRun(ref, outcome, dataDir, logDir, scratch).ruleBroken;
    };
    if (!lost(child)) problems.push_back("the check passed a store with a value the run never wrote");
    killloop::ChildOutcome killed = child;
    killed.killed = true;
    killed.signal = SIGKILL;
    killed.exitCode = -1;
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    fs::create_directories(dataDir, ec);
    if (ref.trace.states().size() > 1 && !lost(killed))
        problems.push_back("the check passed an empty store after the run's whole log");
    return problems;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velnor-killloop-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void freshFolder(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
}

bool parseOptions(int argc, char** argv, Options& o) {
    std::string scenarios = "game,level2,flow";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--kills" && more) o.kills = std::atol(argv[++i]);
        else if (a == "--seconds" && more) o.seconds = std::atof(argv[++i]);
        else if (a == "--seed" && more) o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--scenarios" && more) scenarios = argv[++i];
        else if (a == "--series-every" && more) o.seriesEvery = std::atoi(argv[++i]);
        else if (a == "--binary" && more) o.binary = argv[++i];
        else if (a == "--levels" && more) o.levels = argv[++i];
        else if (a == "--keep" && more) o.keep = argv[++i];
        else if (a == "--verbose") o.verbose = true;
        else {
            std::fprintf(stderr, "velnor_killloop: unknown argument %s\n", a.c_str());
            return false;
        }
    }
    std::stringstream names(scenarios);
    for (std::string name; std::getline(names, name, ',');) {
        const auto it = std::find_if(std::begin(kScenarios), std::end(kScenarios),
                                     [&](const Scenario& s) { return name == s.name; });
        if (it == std::end(kScenarios)) {
            std::fprintf(stderr, "velnor_killloop: no scenario \"%s\" (game, level2, flow)\n", name.c_str());
            return false;
        }
        o.scenarios.push_back(&*it);
    }
    if (o.scenarios.empty() || o.kills < 0 || o.seconds < 0 || o.seriesEvery < 0 || (o.kills == 0 && o.seconds == 0)) {
        std::fprintf(stderr, "velnor_killloop: give scenarios, and --kills or --seconds (or both)\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: velnor_killloop [--kills N (0: until --seconds)] [--seconds S] [--seed N] "
                     "[--scenarios game,level2,flow] [--series-every N (0: no series)] [--binary PATH] "
                     "[--levels DIR] [--keep DIR] [--verbose]\n");
        return 2;
    }
    killloop::installProcessGuards();
    const Clock::time_point began = Clock::now();
    auto secondsUsed = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
    TempDir temp;
    if (temp.path().empty()) {
        std::perror("velnor_killloop: cannot make a temporary folder");
        return 2;
    }
    const fs::path kills = temp.path() / "kill", scratch = temp.path() / "scratch", logs = temp.path() / "logs";
    freshFolder(logs);
    int failures = 0;
    auto report = [&](const std::string& what, const std::vector<std::string>& problems,
                      const std::vector<std::string>& args, const fs::path& keepFrom) {
        ++failures;
        std::printf("FAILED: %s\n  command: %s\n", what.c_str(), commandLine(args).c_str());
        for (const auto& p : problems) std::printf("  %s\n", p.c_str());
        if (!o.keep.empty()) {
            std::error_code ec;
            const fs::path to = fs::path(o.keep) / ("failure-" + std::to_string(failures));
            fs::create_directories(to, ec);
            fs::copy(keepFrom, to / "data", fs::copy_options::recursive, ec);
            fs::copy(logs, to / "logs", fs::copy_options::recursive, ec);
            std::printf("  kept in %s\n", to.c_str());
        }
        std::fflush(stdout);
    };

    // The uninterrupted runs: the traces, and the child's own full run.
    std::vector<Prepared> prepared;
    bool interrupted = false;
    for (const Scenario* s : o.scenarios) {
        if (killloop::stopRequested()) break;
        Prepared p{s, (temp.path() / (std::string(s->name) + ".txt")).string(), {}, 0, 0, 0, {}, 0};
        const std::string committed = (fs::path(o.levels) / s->script).string();
        const fs::path refDir = temp.path() / "reference";
        freshFolder(refDir);
        std::string error;
        std::optional<Reference> plain = playReference(*s, committed, refDir, logs, error), ref;
        if (plain) {
            // Markers where the store changes (so the log shows whether each
            // commit is done) and every 8 frames between.
            std::set<long> at;
            for (const auto& state : plain->trace.states())
                for (const long frame : {state.first - 1, state.first})
                    if (frame >= 1 && frame < plain->trace.lastFrame() - 1) at.insert(frame);
            for (long frame = 8; frame < plain->trace.lastFrame() - 1; frame += 8) at.insert(frame);
            const std::string marked =
                killloop::withFrameMarkers(readFile(committed), committed, {at.begin(), at.end()}, error);
            if (!marked.empty()) std::ofstream(p.script, std::ios::binary) << marked;
            freshFolder(refDir);
            // The markers must leave the run as it is: the same store after every frame.
            if (!marked.empty()) ref = playReference(*s, p.script, refDir, logs, error);
        }
        if (ref && !killloop::sameStates(plain->trace, ref->trace))
            error = "the frame markers change what the store holds after some frame";
        if (!error.empty()) {
            std::fprintf(stderr, "velnor_killloop: the %s run cannot be played: %s\n", s->name, error.c_str());
            return 1;
        }
        p.reference = std::move(*ref);
        if (!p.reference.commitGaps.empty())
            report(std::string("the uninterrupted run of ") + s->name + " in this process", p.reference.commitGaps,
                   childArgs(o, *s, p.script, refDir), refDir);
        // Three full runs: how long a run takes (the median) and how many
        // writes it surely makes (inotify merges some, differently each time).
        const auto args = childArgs(o, *s, p.script, kills);
        std::vector<std::int64_t> times;
        p.storeWrites = p.logWrites = std::numeric_limits<int>::max();
        for (int run = 0; run < 3; ++run) {
            freshFolder(kills);
            const auto child = killloop::runChild(args, kills, logs / "child.out", logs / "child.err", KillPlan{},
                                                  std::chrono::minutes(2));
            if (child.interrupted) break;
            Check c = checkRun(p.reference, child, kills, logs, scratch);
            if (child.killed && c.failures.empty()) c.failures.push_back("the uninterrupted child was killed");
            if (c.failures.empty() && run == 0) c.failures = ruleCanFail(p.reference, child, kills, logs, scratch);
            if (!c.failures.empty())
                report(std::string("the uninterrupted run of ") + s->name, c.failures, args, kills);
            times.push_back(std::max<std::int64_t>(child.microseconds, 1000));
            p.storeWrites = std::min(p.storeWrites, child.storeWrites);
            p.logWrites = std::min(p.logWrites, child.logWrites);
        }
        if (times.size() < 3) break;  // interrupted
        std::sort(times.begin(), times.end());
        p.runMicroseconds = times[1];
        std::printf(
            "%s: %zu store states over %lld frames; the game's own run took %.1f ms, %d store writes and "
            "%d log writes\n",
            s->name, p.reference.trace.states().size(), static_cast<long long>(p.reference.trace.lastFrame()),
            static_cast<double>(p.runMicroseconds) / 1000, p.storeWrites, p.logWrites);
        prepared.push_back(std::move(p));
    }
    std::fflush(stdout);

    std::mt19937_64 rng(o.seed);
    long done = 0, fresh = 0, series = 0, endedFirst = 0;
    std::map<Moment, long> moments;
    long seriesRuns = 0;
    std::map<std::string, std::int32_t> before;  // progress after the series' last run
    std::set<std::string> earned;                // progress keys any series reached
    const fs::path shared = temp.path() / "shared";
    std::int64_t longestRun = 0;
    for (const Prepared& p : prepared) longestRun = std::max(longestRun, p.runMicroseconds);
    const std::chrono::milliseconds timeLimit(std::max<std::int64_t>(30000, 20 * longestRun / 1000));

    while (failures < kMaxFailures) {
        if (o.kills > 0 && done >= o.kills) break;
        if (o.seconds > 0 && secondsUsed() >= o.seconds) break;
        if (killloop::stopRequested()) {
            interrupted = true;
            break;
        }
        Prepared& p = prepared[std::uniform_int_distribution<std::size_t>(0, prepared.size() - 1)(rng)];
        const Chosen chosen = choosePlan(rng, p);
        const KillPlan& plan = chosen.plan;
        const bool inSeries = o.seriesEvery > 0 && (done + 1) % o.seriesEvery == 0;
        const Reference* ref = &p.reference;
        std::optional<Reference> seriesRef;
        fs::path dataDir = kills;
        if (inSeries) {
            if (seriesRuns % kSeriesLength == 0) {
                freshFolder(shared);
                before.clear();
            }
            dataDir = shared;
            // This run's own trace, from a copy of the folder as the last kill left it.
            const fs::path refDir = temp.path() / "reference";
            freshFolder(refDir);
            std::error_code ec;
            fs::copy(shared, refDir, fs::copy_options::recursive, ec);
            std::string error;
            seriesRef = playReference(*p.scenario, p.script, refDir, logs, error);
            if (!seriesRef) {
                report(std::string("the series run of ") + p.scenario->name + " cannot be played in this process",
                       {error}, childArgs(o, *p.scenario, p.script, shared), shared);
                break;
            }
            ref = &*seriesRef;
            if (!ref->commitGaps.empty())
                report(std::string("the series run of ") + p.scenario->name + " in this process", ref->commitGaps,
                       childArgs(o, *p.scenario, p.script, refDir), refDir);
        } else {
            freshFolder(kills);
        }

        const auto args = childArgs(o, *p.scenario, p.script, dataDir);
        const auto child = killloop::runChild(args, dataDir, logs / "child.out", logs / "child.err", plan, timeLimit);
        if (child.interrupted) {
            interrupted = true;
            break;
        }
        ++done;
        ++(inSeries ? series : fresh);
        ++moments[chosen.moment];
        if (!child.killed) ++endedFirst;
        Check c = checkRun(*ref, child, dataDir, logs, scratch);

        if (inSeries) {
            ++seriesRuns;
            std::map<std::string, std::int32_t> now;
            for (const auto& e : c.content)
                if (killloop::onlyGrows(e.key)) now[e.key] = killloop::progressValue(c.content, e.key);
            for (const auto& [key, was] : before) {
                const std::int32_t value = now.contains(key) ? now[key] : 0;
                if (value < was)
                    c.failures.push_back("progress went back in the shared folder: " + key + " was " +
                                         std::to_string(was) + " after the series' last run, now " +
                                         std::to_string(value));
            }
            // Once told, a loss is the new start (so it is told once).
            before = now;
            for (const auto& [key, value] : now)
                if (value != 0) earned.insert(key);
        } else if (c.matched) {
            p.statesSeen.insert(static_cast<std::size_t>(c.matched - p.reference.trace.states().data()));
            ++p.kills;
        }

        const std::string what = "kill " + std::to_string(done) + " (" + p.scenario->name +
                                 (inSeries ? ", shared folder" : ", fresh folder") + ", " + planText(plan) + ": " +
                                 (child.killed ? "killed after " + std::to_string(child.microseconds) + " us"
                                               : std::string("ended by itself")) +
                                 ", " + std::to_string(child.storeWrites) + " store and " +
                                 std::to_string(child.logWrites) + " log writes)";
        if (!c.failures.empty()) report(what, c.failures, args, dataDir);
        else if (o.verbose)
            std::printf("%s: %s\n", what.c_str(), c.matched ? stateName(ref->trace, *c.matched).c_str() : "no state");
    }

    std::printf("kill loop (seed %llu): %ld kills in %.1f s, %ld in fresh folders and %ld in a shared one\n",
                static_cast<unsigned long long>(o.seed), done, secondsUsed(), fresh, series);
    std::printf(
        "  moments: %ld early, %ld after a store write, %ld after a log line, %ld at any time; "
        "%ld runs ended before their kill\n",
        moments[Moment::Early], moments[Moment::AfterStoreWrite], moments[Moment::AfterLogWrite],
        moments[Moment::AnyTime], endedFirst);
    for (const Prepared& p : prepared)
        std::printf("  %s: %ld fresh kills left %zu of its %zu store states\n", p.scenario->name, p.kills,
                    p.statesSeen.size(), p.reference.trace.states().size());
    std::printf("  progress earned in the shared folder: %zu keys (", earned.size());
    for (auto it = earned.begin(); it != earned.end(); ++it)
        std::printf("%s%s", it == earned.begin() ? "" : " ", it->c_str());
    std::printf(")\n  failures: %d%s\n", failures,
                failures >= kMaxFailures ? " (stopped at this many)"
                : interrupted            ? " (interrupted)"
                                         : "");
    return failures > 0 || interrupted ? 1 : 0;
}
