// Finds tap timings that finish a play scene, for the level scripts that the
// tests run and for the check that every shipped level can be finished. Runs
// are replayed from the start through the headless runner for every
// candidate tap (the engine is deterministic); a depth-first search with
// backtracking picks, tap after tap, a moment that keeps the box off the walls
// and hazards.
//
//   velnor_autoplay SCENE [--stars] [--coins] [--reach] [--enter NAME]
//                   [--after SCRIPT --from SECONDS [--start NAME]] [--scene-dir DIR]
//                   [--budget SECONDS] [--max-runs N] [--out SCRIPT]
//       searches and writes a script (exit 1 when none is found). --stars:
//       every star the level's rules allow (all the coins, no dart hit, both
//       bubbles, the clock). --coins: collect coins on the way (always, in a
//       level whose end point asks for coins). --reach: the coin level's end
//       without its coins will do. --enter NAME: the goal is the scene NAME
//       (the secret room behind the special door) instead of the end point.
//       --after: the script's own events come first (menus, a revive...),
//       and taps are searched from SECONDS on; SCENE is then the level whose
//       box is steered, whatever scene the run starts in (--start NAME).
//       --budget, --max-runs: give up after that many seconds of searching or
//       that many runs.
//   velnor_autoplay SCENE --trace SCRIPT [--every N]
//       prints the box's path as JSON, one point every N frames
//   velnor_autoplay SCENE --blind N [--seed S] [--out SCRIPT]
//       N runs of a player who ignores the hazards (see blindRun); --out keeps
//       the first that finishes
//   velnor_autoplay SCENE --windows SCRIPT
//       how many frames each tap of a finishing script could have moved
#include "app/headless_run.h"
#include "app/input_recorder.h"
#include "gameplay/box.h"
#include "gameplay/level_table.h"
#include "level_objects/coin.h"
#include "level_objects/darts.h"
#include "level_objects/doors.h"
#include "progress/stored_keys.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kFps = app::kFramesPerSecond;
constexpr int kDartHits = level_objects::dratmanager::kHits;

// What the run must achieve.
struct Goal {
    bool stars = false;       // every task of the level's rules, not only the finish
    bool noDartHits = false;  // a dart hit ends the run (the star for no hit)
    bool bubbles = false;     // burst bubbles on the way
    bool coins = false;       // collect coins on the way
    bool reachIsEnough = false;
    std::string enter;  // a scene to reach instead of the end point
    int limitFrames = 150 * kFps;
};

struct Outcome {
    int endFrame = -1;  // frame the run ended (death, door, finish or a scene left), or -1
    bool finished = false;
    int coins = 0;
    int bubbles = 0;
    int dartHits = 0;
    float bestHeight = -1e9f;  // highest y (lowest, negated, when descending)
    float closest = 1e9f;      // nearest the box came to the special door, when that is the goal
    std::vector<platform::Vec3> path;
};

std::optional<platform::InputScript> readScript(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto script = platform::parseInputScript(text.str(), file, kFps, error);
    if (!script) std::fprintf(stderr, "%s\n", error.c_str());
    return script;
}

// Whether the tasks the goal asks for are stored as earned.
bool tasksEarned(const platform::SettingsStore& store, const std::string& level, const Goal& goal) {
    if (progress::read(store, progress::kTask1, level) != 1) return false;
    if (!goal.stars) return true;
    const gameplay::LevelRule* rule = gameplay::levelRuleFor(level);
    if (!rule) return true;
    if (rule->task2.counter != gameplay::Counter::None && progress::read(store, progress::kTask2, level) != 1)
        return false;
    return rule->task3.counter == gameplay::Counter::None || progress::read(store, progress::kTask3, level) == 1;
}

class Player {
public:
    Player(std::string level, std::string startScene, platform::InputScript prefix, int fromFrame, Goal goal,
           std::string sceneDir)
        : level_(std::move(level)),
          start_(std::move(startScene)),
          prefix_(std::move(prefix)),
          fromFrame_(fromFrame),
          goal_(std::move(goal)),
          sceneDir_(std::move(sceneDir)),
          dataDir_(fs::temp_directory_path() / ("velnor-autoplay-" + std::to_string(::getpid()))) {}
    ~Player() { fs::remove_all(dataDir_); }

    int fromFrame() const { return fromFrame_; }
    const Goal& goal() const { return goal_; }

    Outcome play(const std::vector<int>& taps, int frames, int traceEvery = 0) {
        platform::InputScript script = prefix_;
        for (const int t : taps) {
            platform::ScriptEvent e;
            e.kind = platform::ScriptEvent::Kind::Tap;
            e.frame = t;
            script.events.push_back(e);
        }
        std::stable_sort(script.events.begin(), script.events.end(),
                         [](const auto& a, const auto& b) { return a.frame < b.frame; });
        fs::remove_all(dataDir_);
        app::RunOptions options;
        options.scene = start_;
        options.dataDir = dataDir_.string();
        if (!sceneDir_.empty()) options.sceneDir = sceneDir_;
        options.clock = "2026-12-23 10:00:00";
        options.log = &log_;
        options.memoryStore = true;
        std::string error;
        auto run = app::HeadlessRun::open(options, std::move(script), error);
        Outcome out;
        if (!run) {
            std::fprintf(stderr, "cannot run: %s\n", error.c_str());
            return out;
        }
        const bool descending = gameplay::isDescending(level_);
        platform::SettingsStore& store = run->session().store();
        bool inLevel = false;
        for (int f = 0; f < frames; ++f) {
            run->frame();
            const std::string_view scene = run->engine().sceneName();
            if (goal_.enter.empty() ? tasksEarned(store, level_, goal_) : scene == goal_.enter) {
                out.finished = true;
                out.endFrame = f;
                break;
            }
            if (goal_.reachIsEnough && progress::read(store, progress::kCoins) == 1) {
                out.finished = true;
                out.endFrame = f;
                break;
            }
            if (scene != level_) {
                if (inLevel) {  // left the level some other way (a door to elsewhere, a finish short of the stars)
                    out.endFrame = f;
                    break;
                }
                continue;
            }
            inLevel = true;
            if (f < fromFrame_) continue;
            platform::GameObject* body = run->engine().world().find("playerbody").get();
            auto* box = body ? body->getComponent<gameplay::Box>() : nullptr;
            out.dartHits = kDartHits - store.getInt(progress::kDarthit.name, kDartHits);
            out.bubbles = progress::read(store, progress::kBubblehitcount);
            if (!box || box->isplayerdead || box->ifcolliderthedoor || (goal_.noDartHits && out.dartHits > 0)) {
                out.endFrame = f;
                break;
            }
            const platform::Vec3 p = body->transform().position();
            if (!goal_.enter.empty()) {
                if (!doorFound_) findDoor(run->engine().world());
                out.closest = std::min(out.closest, (p - door_).length());
            }
            out.bestHeight = std::max(out.bestHeight, descending ? -p.y : p.y);
            out.coins = body->getComponent<level_objects::coinmanager>()->coincount;
            if (traceEvery > 0 && f % traceEvery == 0) out.path.push_back(p);
        }
        return out;
    }

private:
    // Where the scene's special door stands: the way to the scene it leads to.
    void findDoor(const platform::World& world) {
        doorFound_ = true;
        door_ = {0, 1e6f, 0};
        world.forEachActiveObject([&](const platform::GameObject& o) {
            if (o.getComponent<level_objects::doorhidetrigger>()) door_ = o.transform().position();
        });
    }

    bool doorFound_ = false;
    platform::Vec3 door_;
    std::string level_, start_;
    platform::InputScript prefix_;
    int fromFrame_;
    Goal goal_;
    std::string sceneDir_;
    fs::path dataDir_;
    app::NullLog log_;
};

struct Search {
    Player& player;
    Clock::time_point deadline;
    long maxRuns;
    long evaluations = 0;
    bool outOfTime = false;

    // A tap this close to the contact it prevents would be a graze.
    static constexpr int kMarginFrames = 2;

    double score(const Outcome& o, int tap) const {
        const Goal& goal = player.goal();
        const double margin = std::min(o.endFrame < 0 ? 100 : o.endFrame - tap, 60);
        if (!goal.enter.empty()) return -o.closest + 0.05 * margin;
        return o.bestHeight + 0.05 * margin + (goal.coins ? 0.6 * o.coins : 0.0) +
               (goal.bubbles ? 6.0 * o.bubbles : 0.0) - 1.5 * o.dartHits;
    }

    bool solve(std::vector<int>& taps) {
        const Goal& goal = player.goal();
        const int first = taps.empty() ? player.fromFrame() + 20 : taps.back() + 12;
        const Outcome base = player.play(taps, goal.limitFrames);
        ++evaluations;
        if (base.finished) return true;
        const int end = base.endFrame < 0 ? goal.limitFrames : base.endFrame - kMarginFrames;
        struct Candidate {
            int frame;
            double score;
        };
        std::vector<Candidate> candidates;
        for (int t = first; t < std::min(end, first + 58); t += 3) {
            std::vector<int> next = taps;
            next.push_back(t);
            const Outcome o = player.play(next, std::min(goal.limitFrames, t + 100));
            ++evaluations;
            if (o.finished) return taps.push_back(t), true;
            if (o.endFrame >= 0 && o.endFrame < t + 15) continue;  // no time left to react
            candidates.push_back({t, score(o, t)});
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        if (candidates.size() > 3) candidates.resize(3);
        for (const Candidate& c : candidates) {
            taps.push_back(c.frame);
            if (solve(taps)) return true;
            taps.pop_back();
            if (evaluations > maxRuns || Clock::now() > deadline) {
                outOfTime = true;
                return false;
            }
        }
        return false;
    }
};

// A player who ignores every hazard and only taps a few frames (3 to 12,
// drawn at random) before each wall contact: how far such a run gets is a
// measure of how much the hazards ask.
Outcome blindRun(Player& player, unsigned seed, std::vector<int>& taps) {
    std::srand(seed);
    const int limit = player.goal().limitFrames;
    if (taps.empty()) taps.push_back(player.fromFrame() + 20 + std::rand() % 10);  // the box waits for a first tap
    for (;;) {
        Outcome o = player.play(taps, limit);
        if (o.finished || o.endFrame < 0) return o;
        const int tap = o.endFrame - 3 - std::rand() % 10;
        if (!taps.empty() && tap <= taps.back()) return o;  // the contact came too soon after the last tap
        // The contact must be the wall the box is flying at: tapping earlier changes nothing otherwise.
        std::vector<int> next = taps;
        next.push_back(tap);
        Outcome after = player.play(next, std::min(limit, tap + 3));
        if (after.endFrame >= 0 && after.endFrame <= tap + 2 && !after.finished) return after;
        taps = std::move(next);
    }
}

// For each tap of a finishing script, how many frames it could have come at
// instead (the taps before it kept): a frame counts when a tap there leaves at
// least a quarter second before the box touches anything. The smallest of
// these windows is what the level asks of a player's timing.
std::vector<int> tapWindows(Player& player, const std::vector<int>& script) {
    std::vector<int> windows;
    std::vector<int> taps;
    for (const int at : script) {
        const int from = taps.empty() ? player.fromFrame() + 1 : taps.back() + 1;
        const Outcome none = player.play(taps, at + 200);
        const int contact = none.endFrame < 0 || none.finished ? at + 200 : none.endFrame;
        int window = 0;
        for (int f = from; f < contact; ++f) {
            std::vector<int> next = taps;
            next.push_back(f);
            const Outcome o = player.play(next, f + 16);
            if (o.finished || o.endFrame < 0 || o.endFrame >= f + 15) ++window;
        }
        windows.push_back(window);
        taps.push_back(at);
    }
    return windows;
}

Goal goalFor(const std::string& level, bool stars) {
    Goal goal;
    goal.stars = stars;
    const gameplay::LevelRule* rule = gameplay::levelRuleFor(level);
    if (rule && rule->coinLevel()) goal.coins = true;  // its end point asks for coins
    if (!stars || !rule) return goal;
    for (const gameplay::Task& task : {rule->task2, rule->task3}) {
        switch (task.counter) {
            case gameplay::Counter::Coins: goal.coins = true; break;
            case gameplay::Counter::DartHitsLeft:
                if (task.compare == gameplay::Compare::Exactly && task.threshold == kDartHits) goal.noDartHits = true;
                break;
            case gameplay::Counter::Bubbles: goal.bubbles = true; break;
            case gameplay::Counter::LevelSeconds:
                goal.limitFrames = std::min(goal.limitFrames, task.threshold * kFps);
                break;
            case gameplay::Counter::None: break;
        }
    }
    return goal;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: velnor_autoplay SCENE [--stars] [--coins] [--reach] [--enter NAME] "
                     "[--after SCRIPT --from SECONDS [--start NAME]] [--scene-dir DIR] [--budget SECONDS] "
                     "[--out SCRIPT] | --trace SCRIPT [--every N]\n");
        return 2;
    }
    const std::string level = argv[1];
    std::string start = level, out, trace, after, sceneDir, enter, windows;
    bool coins = false, reach = false, stars = false;
    int every = 6, blind = 0, firstSeed = 1;
    double from = 0, budget = 0;
    long maxRuns = 200000;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--coins") coins = true;
        else if (a == "--reach") reach = true;
        else if (a == "--stars") stars = true;
        else if (a == "--enter" && more) enter = argv[++i];
        else if (a == "--out" && more) out = argv[++i];
        else if (a == "--trace" && more) trace = argv[++i];
        else if (a == "--every" && more) every = std::atoi(argv[++i]);
        else if (a == "--after" && more) after = argv[++i];
        else if (a == "--from" && more) from = std::atof(argv[++i]);
        else if (a == "--start" && more) start = argv[++i];
        else if (a == "--scene-dir" && more) sceneDir = argv[++i];
        else if (a == "--budget" && more) budget = std::atof(argv[++i]);
        else if (a == "--max-runs" && more) maxRuns = std::atol(argv[++i]);
        else if (a == "--blind" && more) blind = std::atoi(argv[++i]);
        else if (a == "--windows" && more) windows = argv[++i];
        else if (a == "--seed" && more) firstSeed = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "velnor_autoplay: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    Goal goal = goalFor(level, stars);
    goal.coins = goal.coins || coins;
    goal.reachIsEnough = reach;
    goal.enter = enter;
    if (blind > 0) {
        Player player(level, start, {}, 0, goal, sceneDir);
        int done = 0;
        for (int seed = firstSeed; seed < firstSeed + blind; ++seed) {
            std::vector<int> taps;
            const Outcome o = blindRun(player, static_cast<unsigned>(seed), taps);
            done += o.finished;
            if (!out.empty() && o.finished && done == 1) {  // the first finishing try, to keep
                std::ofstream file(out);
                char summary[96];
                std::snprintf(summary, sizeof summary, ": a run that heeds no hazard, %d dart hits, ends at %.2f s\n",
                              o.dartHits, static_cast<double>(o.endFrame + 1) / kFps);
                file << "# velnor_autoplay " << level << " --blind 1 --seed " << seed << summary;
                for (const int t : taps) file << app::scriptTime(t) << " tap\n";
            }
            std::fprintf(stderr, "try %d: %s at frame %d, height %.1f, %d dart hits, %d bubbles\n", seed,
                         o.finished ? "finished" : "ended", o.endFrame, static_cast<double>(o.bestHeight), o.dartHits,
                         o.bubbles);
        }
        std::printf("%s: %d of %d blind runs finished\n", level.c_str(), done, blind);
        return 0;
    }
    if (!windows.empty()) {
        const auto script = readScript(windows);
        if (!script) return 2;
        std::vector<int> taps;
        for (const auto& e : script->events)
            if (e.kind == platform::ScriptEvent::Kind::Tap) taps.push_back(static_cast<int>(e.frame));
        Player player(level, start, {}, 0, goal, sceneDir);
        std::vector<int> w = tapWindows(player, taps);
        std::vector<int> sorted = w;
        std::sort(sorted.begin(), sorted.end());
        const auto tight = std::count_if(w.begin(), w.end(), [](int n) { return n < 20; });
        std::printf("%s: %zu taps, windows in frames: smallest %d, tenth %d, median %d; %ld under 20\n", level.c_str(),
                    w.size(), sorted.empty() ? 0 : sorted.front(), sorted.empty() ? 0 : sorted[sorted.size() / 10],
                    sorted.empty() ? 0 : sorted[sorted.size() / 2], static_cast<long>(tight));
        return 0;
    }
    if (!trace.empty()) {
        const auto script = readScript(trace);
        if (!script) return 2;
        Player player(level, start, *script, 0, goal, sceneDir);
        const Outcome o = player.play({}, goal.limitFrames, every);
        std::printf("[");
        for (std::size_t i = 0; i < o.path.size(); ++i)
            std::printf("%s[%.3f, %.3f]", i ? ", " : "", static_cast<double>(o.path[i].x),
                        static_cast<double>(o.path[i].y));
        std::printf("]\n");
        std::fprintf(stderr, "finished %d at frame %d with %d coins, %d bubbles, %d dart hits\n", o.finished,
                     o.endFrame, o.coins, o.bubbles, o.dartHits);
        return o.finished ? 0 : 1;
    }
    platform::InputScript prefix;
    if (!after.empty()) {
        auto script = readScript(after);
        if (!script) return 2;
        prefix = std::move(*script);
    }
    Player player(level, start, prefix, static_cast<int>(std::ceil(from * kFps)), goal, sceneDir);
    const auto began = Clock::now();
    Search search{
        player,
        budget > 0 ? began + std::chrono::milliseconds(static_cast<long>(budget * 1000)) : Clock::time_point::max(),
        maxRuns};
    std::vector<int> taps;
    const bool found = search.solve(taps);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const Outcome o = player.play(taps, goal.limitFrames);
    std::fprintf(stderr,
                 "%s: %s after %ld runs in %.1f s: %zu taps, end frame %d, %d coins, %d bubbles, %d dart hits\n",
                 level.c_str(),
                 found              ? "finished"
                 : search.outOfTime ? "not finished in the budget"
                                    : "not finished",
                 search.evaluations, seconds, taps.size(), o.endFrame, o.coins, o.bubbles, o.dartHits);
    if (!found) return 1;
    std::string command = "velnor_autoplay";
    for (int i = 1; i < argc; ++i)
        // Where it was written and how long it might have taken do not change what was found.
        if (const std::string_view a = argv[i];
            a == "--out" || a == "--scene-dir" || a == "--budget" || a == "--max-runs")
            ++i;
        else command += std::string(" ") + argv[i];
    char summary[96];
    std::snprintf(summary, sizeof summary, ": %zu taps, ends at %.2f s\n", taps.size(),
                  static_cast<double>(o.endFrame + 1) / kFps);
    std::string script = "# " + command + summary;
    for (const int t : taps) script += app::scriptTime(t) + " tap\n";
    if (out.empty()) {
        std::fputs(script.c_str(), stdout);
    } else {
        if (fs::path(out).has_parent_path()) fs::create_directories(fs::path(out).parent_path());
        std::ofstream(out) << script;
    }
    return 0;
}
