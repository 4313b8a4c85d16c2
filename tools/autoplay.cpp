// Finds tap timings that finish a play scene, for the level scripts that the
// tests run. The engine is deterministic, so a run is replayed from the start
// for every candidate tap; a depth-first search with backtracking picks, tap
// after tap, a moment that keeps the box off the walls and hazards.
//
//   velnor_autoplay SCENE [--coins] [--reach] [--out SCRIPT]
//                                                     search and write a script
//                                                     (--reach: the coin level's end
//                                                     without its coins will do)
//   velnor_autoplay SCENE --trace SCRIPT [--every N]  print the box's path as JSON
#include "app/game_registry.h"
#include "gameplay/box.h"
#include "level_objects/coin.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_app_services.h"
#include "platform/headless/input_script.h"
#include "progress/stored_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 60;
constexpr float kTapX = 270, kTapY = 480;

struct Outcome {
    int endFrame = -1;      // frame the run ended (death, door or finish), or -1
    bool finished = false;
    int coins = 0;
    float bestHeight = -1e9f;  // highest y (lowest, negated, when descending)
    std::vector<platform::Vec3> path;
};

class Player {
public:
    explicit Player(std::string scene) : scene_(std::move(scene)), scenes_(VELNOR_SCENE_DIR) {
        app::registerAllComponents(registry_);
        descending_ = scene_ == "level3";
    }

    bool reachIsEnough = false;

    Outcome play(const std::vector<int>& taps, int frames, int traceEvery = 0) {
        platform::MemoryLog log;
        platform::SettingsStore store;
        platform::ManualWallClock clock(platform::LocalSeconds{});
        platform::HeadlessAppServices services("/tmp", log);
        platform::Engine engine({log, store, clock, services, registry_, scenes_,
                                 [] { return platform::makeBulletPhysicsWorld(); }, 1});
        Outcome out;
        if (!engine.loadSceneNow(scene_)) return out;
        const std::set<int> tapSet(taps.begin(), taps.end());
        using Ev = platform::InputEvent::Kind;
        for (int f = 0; f < frames; ++f) {
            if (tapSet.count(f - 1)) engine.input().queue({Ev::PointerUp, kTapX, kTapY, {}});
            if (tapSet.count(f)) engine.input().queue({Ev::PointerDown, kTapX, kTapY, {}});
            engine.frame(1.0 / kFps);
            // Reaching the coin level's end without enough coins also counts when
            // the search only wants a line to lay the coin trail along.
            if (progress::read(store, progress::kTask1, scene_) == 1 ||
                (reachIsEnough && progress::read(store, progress::kCoins) == 1)) {
                out.finished = true;
                out.endFrame = f;
                break;
            }
            platform::GameObject* body = engine.world().find("playerbody").get();
            auto* box = body ? body->getComponent<gameplay::Box>() : nullptr;
            if (!box || box->isplayerdead || box->ifcolliderthedoor) {
                out.endFrame = f;
                break;
            }
            const platform::Vec3 p = body->transform().position();
            out.bestHeight = std::max(out.bestHeight, descending_ ? -p.y : p.y);
            out.coins = body->getComponent<level_objects::coinmanager>()->coincount;
            if (traceEvery > 0 && f % traceEvery == 0) out.path.push_back(p);
        }
        return out;
    }

private:
    std::string scene_;
    bool descending_ = false;
    platform::ComponentRegistry registry_;
    platform::DirectorySceneSource scenes_;
};

struct Search {
    Player& player;
    bool coins;
    int limitFrames;
    long evaluations;

    bool solve(std::vector<int>& taps, int depth) {
        const int last = taps.empty() ? 20 : taps.back();
        const Outcome base = player.play(taps, limitFrames);
        ++evaluations;
        if (base.finished) return true;
        const int deadline = base.endFrame < 0 ? limitFrames : base.endFrame;
        struct Candidate {
            int frame;
            double score;
            bool finished;
        };
        std::vector<Candidate> candidates;
        const int first = taps.empty() ? 20 : last + 12;
        for (int t = first; t < std::min(deadline, last + 70); t += 3) {
            std::vector<int> next = taps;
            next.push_back(t);
            const Outcome o = player.play(next, std::min(limitFrames, t + 100));
            ++evaluations;
            if (o.finished) return taps.push_back(t), true;
            if (o.endFrame >= 0 && o.endFrame < t + 15) continue;  // no time left to react
            const double margin = std::min(o.endFrame < 0 ? 100 : o.endFrame - t, 60);
            candidates.push_back({t, o.bestHeight + 0.05 * margin + (coins ? 0.6 * o.coins : 0.0), false});
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        if (candidates.size() > 3) candidates.resize(3);
        for (const Candidate& c : candidates) {
            taps.push_back(c.frame);
            if (solve(taps, depth + 1)) return true;
            taps.pop_back();
            if (evaluations > 200000) return false;
        }
        return false;
    }
};

std::string seconds(int frame) {
    // Truncated to 4 decimals, so the script parser (which rounds up) lands on this frame.
    const double s = std::floor(frame * 10000.0 / kFps) / 10000.0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", s);
    return buffer;
}

std::optional<std::vector<int>> readTaps(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto script = platform::parseInputScript(text.str(), file, kFps, error);
    if (!script) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return std::nullopt;
    }
    std::vector<int> taps;
    for (const auto& e : script->events)
        if (e.kind == platform::ScriptEvent::Kind::Tap) taps.push_back(static_cast<int>(e.frame));
    return taps;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velnor_autoplay SCENE [--coins] [--out SCRIPT] | --trace SCRIPT [--every N]\n");
        return 2;
    }
    const std::string scene = argv[1];
    bool coins = false;
    std::string out, trace;
    int every = 6;
    bool reach = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--coins") coins = true;
        else if (a == "--reach") reach = true;
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--trace" && i + 1 < argc) trace = argv[++i];
        else if (a == "--every" && i + 1 < argc) every = std::atoi(argv[++i]);
    }
    Player player(scene);
    player.reachIsEnough = reach;
    constexpr int kLimit = 120 * kFps;
    if (!trace.empty()) {
        const auto taps = readTaps(trace);
        if (!taps) return 2;
        const Outcome o = player.play(*taps, kLimit, every);
        std::printf("[");
        for (std::size_t i = 0; i < o.path.size(); ++i)
            std::printf("%s[%.3f, %.3f]", i ? ", " : "", static_cast<double>(o.path[i].x), static_cast<double>(o.path[i].y));
        std::printf("]\n");
        std::fprintf(stderr, "finished %d at frame %d with %d coins\n", o.finished, o.endFrame, o.coins);
        return o.finished ? 0 : 1;
    }
    Search search{player, coins, kLimit, 0};
    std::vector<int> taps;
    const bool found = search.solve(taps, 0);
    const Outcome o = player.play(taps, kLimit);
    std::fprintf(stderr, "%s after %ld runs: %zu taps, end frame %d, %d coins\n", found ? "finished" : "not finished",
                 search.evaluations, taps.size(), o.endFrame, o.coins);
    if (!found) return 1;
    std::string script = "# " + scene + ": " + std::to_string(taps.size()) + " taps\n";
    for (const int t : taps) script += seconds(t) + " tap\n";
    if (out.empty()) std::fputs(script.c_str(), stdout);
    else std::ofstream(out) << script;
    return 0;
}
