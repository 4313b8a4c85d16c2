// Finds tap timings that finish a play scene, for the level scripts that the
// tests run. Runs are replayed from the start through the headless runner for
// every candidate tap (the engine is deterministic); a depth-first search with
// backtracking picks, tap after tap, a moment that keeps the box off the walls
// and hazards.
//
//   velnor_autoplay SCENE [--coins] [--reach] [--after SCRIPT --from SECONDS] [--out SCRIPT]
//       searches and writes a script. --reach: the coin level's end without its
//       coins will do. --after: the script's own events come first (menus, a
//       revive...), and taps are searched from SECONDS on; SCENE is then the
//       level whose box is steered, whatever scene the run starts in
//       (--start NAME).
//   velnor_autoplay SCENE --trace SCRIPT [--every N]
//       prints the box's path as JSON, one point every N frames
#include "app/headless_run.h"
#include "app/input_recorder.h"
#include "gameplay/box.h"
#include "level_objects/coin.h"
#include "progress/stored_keys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kFps = app::kFramesPerSecond;

struct Outcome {
    int endFrame = -1;  // frame the run ended (death, door or finish), or -1
    bool finished = false;
    int coins = 0;
    float bestHeight = -1e9f;  // highest y (lowest, negated, when descending)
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

class Player {
public:
    Player(std::string level, std::string startScene, platform::InputScript prefix, int fromFrame)
        : level_(std::move(level)), start_(std::move(startScene)), prefix_(std::move(prefix)), fromFrame_(fromFrame),
          dataDir_(fs::temp_directory_path() / ("velnor-autoplay-" + std::to_string(::getpid()))) {}
    ~Player() { fs::remove_all(dataDir_); }

    bool reachIsEnough = false;
    int fromFrame() const { return fromFrame_; }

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
        const bool descending = level_ == "level3";
        platform::SettingsStore& store = run->session().store();
        for (int f = 0; f < frames; ++f) {
            run->frame();
            if (progress::read(store, progress::kTask1, level_) == 1 ||
                (reachIsEnough && progress::read(store, progress::kCoins) == 1)) {
                out.finished = true;
                out.endFrame = f;
                break;
            }
            if (f < fromFrame_ || run->engine().sceneName() != level_) continue;
            platform::GameObject* body = run->engine().world().find("playerbody").get();
            auto* box = body ? body->getComponent<gameplay::Box>() : nullptr;
            if (!box || box->isplayerdead || box->ifcolliderthedoor) {
                out.endFrame = f;
                break;
            }
            const platform::Vec3 p = body->transform().position();
            out.bestHeight = std::max(out.bestHeight, descending ? -p.y : p.y);
            out.coins = body->getComponent<level_objects::coinmanager>()->coincount;
            if (traceEvery > 0 && f % traceEvery == 0) out.path.push_back(p);
        }
        return out;
    }

private:
    std::string level_, start_;
    platform::InputScript prefix_;
    int fromFrame_;
    fs::path dataDir_;
    app::NullLog log_;
};

struct Search {
    Player& player;
    bool coins;
    int limitFrames;
    long evaluations;

    bool solve(std::vector<int>& taps) {
        const int first = taps.empty() ? player.fromFrame() + 20 : taps.back() + 12;
        const Outcome base = player.play(taps, limitFrames);
        ++evaluations;
        if (base.finished) return true;
        const int deadline = base.endFrame < 0 ? limitFrames : base.endFrame;
        struct Candidate {
            int frame;
            double score;
        };
        std::vector<Candidate> candidates;
        for (int t = first; t < std::min(deadline, first + 58); t += 3) {
            std::vector<int> next = taps;
            next.push_back(t);
            const Outcome o = player.play(next, std::min(limitFrames, t + 100));
            ++evaluations;
            if (o.finished) return taps.push_back(t), true;
            if (o.endFrame >= 0 && o.endFrame < t + 15) continue;  // no time left to react
            const double margin = std::min(o.endFrame < 0 ? 100 : o.endFrame - t, 60);
            candidates.push_back({t, o.bestHeight + 0.05 * margin + (coins ? 0.6 * o.coins : 0.0)});
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        if (candidates.size() > 3) candidates.resize(3);
        for (const Candidate& c : candidates) {
            taps.push_back(c.frame);
            if (solve(taps)) return true;
            taps.pop_back();
            if (evaluations > 200000) return false;
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: velnor_autoplay SCENE [--coins] [--reach] [--after SCRIPT --from SECONDS [--start NAME]] "
                     "[--out SCRIPT] | --trace SCRIPT [--every N]\n");
        return 2;
    }
    const std::string level = argv[1];
    std::string start = level, out, trace, after;
    bool coins = false, reach = false;
    int every = 6;
    double from = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--coins") coins = true;
        else if (a == "--reach") reach = true;
        else if (a == "--out" && more) out = argv[++i];
        else if (a == "--trace" && more) trace = argv[++i];
        else if (a == "--every" && more) every = std::atoi(argv[++i]);
        else if (a == "--after" && more) after = argv[++i];
        else if (a == "--from" && more) from = std::atof(argv[++i]);
        else if (a == "--start" && more) start = argv[++i];
        else {
            std::fprintf(stderr, "velnor_autoplay: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    constexpr int kLimit = 150 * kFps;
    if (!trace.empty()) {
        const auto script = readScript(trace);
        if (!script) return 2;
        Player player(level, start, *script, 0);
        const Outcome o = player.play({}, kLimit, every);
        std::printf("[");
        for (std::size_t i = 0; i < o.path.size(); ++i)
            std::printf("%s[%.3f, %.3f]", i ? ", " : "", static_cast<double>(o.path[i].x), static_cast<double>(o.path[i].y));
        std::printf("]\n");
        std::fprintf(stderr, "finished %d at frame %d with %d coins\n", o.finished, o.endFrame, o.coins);
        return o.finished ? 0 : 1;
    }
    platform::InputScript prefix;
    if (!after.empty()) {
        auto script = readScript(after);
        if (!script) return 2;
        prefix = std::move(*script);
    }
    Player player(level, start, prefix, static_cast<int>(std::ceil(from * kFps)));
    player.reachIsEnough = reach;
    Search search{player, coins, kLimit, 0};
    std::vector<int> taps;
    const bool found = search.solve(taps);
    const Outcome o = player.play(taps, kLimit);
    std::fprintf(stderr, "%s after %ld runs: %zu taps, end frame %d, %d coins\n", found ? "finished" : "not finished",
                 search.evaluations, taps.size(), o.endFrame, o.coins);
    if (!found) return 1;
    std::string script = "# " + level + ": " + std::to_string(taps.size()) + " taps\n";
    for (const int t : taps) script += app::scriptTime(t) + " tap\n";
    if (out.empty()) std::fputs(script.c_str(), stdout);
    else std::ofstream(out) << script;
    return 0;
}
