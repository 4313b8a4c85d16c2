// The game-services file as found in the data folder: the services read it,
// a signed-in player reports a score and a progress, the services write the
// file on their way out, and a second instance reads it again.
//
// Beyond not crashing: a file the services accept is kept whole (every score
// and every progress, clamped to 0..100, as a JSON reader sees the file); a
// file they refuse is moved aside, never lost, and they start empty; and
// the file they write reads back to exactly what they held.
#include "fuzz/fuzz_support.h"
#include "platform/core/log.h"
#include "platform/desktop/local_game_services.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;

constexpr const char* kBoard = "bestcoins";
constexpr const char* kAchievement = "pardimquest1";

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hasErrors(const platform::MemoryLog& log) {
    return std::any_of(log.entries.begin(), log.entries.end(), [](const auto& e) { return e.isError; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch("services");
    const std::string_view input = fuzz::asText(data, size);
    const std::filesystem::path& dir = scratch.fresh();
    const std::filesystem::path file = dir / "game-services.json";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }

    std::map<std::string, std::int64_t> scores;
    std::map<std::string, double> progress;
    platform::MemoryLog log;
    bool refused = false;
    {
        platform::LocalGameServices services(dir, log);
        refused = hasErrors(log);
        if (refused) {
            fuzz::check(read(dir / "game-services.json.corrupt-1") == input, "a refused file is moved aside whole");
        } else {
            const json doc = json::parse(input, nullptr, false);
            fuzz::check(doc.is_object(), "an accepted file is a JSON object");
            if (doc.contains("leaderboards"))
                for (const auto& [name, value] : doc["leaderboards"].items()) {
                    const auto best = services.bestScore(name);
                    fuzz::check(best && *best == value.get<std::int64_t>(), "the score of \"" + name + "\" is kept");
                    scores[name] = *best;
                }
            if (doc.contains("achievements"))
                for (const auto& [name, value] : doc["achievements"].items()) {
                    const auto kept = services.progress(name);
                    fuzz::check(kept && *kept == std::clamp(value.get<double>(), 0.0, 100.0),
                                "the progress of \"" + name + "\" is kept, clamped");
                    progress[name] = *kept;
                }
        }
        for (const char* name : {kBoard, kAchievement})
            if (refused)
                fuzz::check(!services.bestScore(name) && !services.progress(name), "a refused file starts empty");

        services.signIn();
        services.reportScore(kBoard, 120);
        services.reportProgress(kAchievement, 40.5);
        scores[kBoard] = std::max<std::int64_t>(scores.count(kBoard) ? scores[kBoard] : 120, 120);
        progress[kAchievement] = std::max(progress.count(kAchievement) ? progress[kAchievement] : 40.5, 40.5);
    }
    const auto errors = std::count_if(log.entries.begin(), log.entries.end(), [](const auto& e) { return e.isError; });
    fuzz::check(errors == (refused ? 1 : 0), "one error line for a refused file, none otherwise");

    platform::MemoryLog again;
    platform::LocalGameServices services(dir, again);
    fuzz::check(!hasErrors(again), "the file the services wrote reads back without error: " + read(file));
    for (const auto& [name, score] : scores)
        fuzz::check(services.bestScore(name) == score, "the score of \"" + name + "\" reads back");
    for (const auto& [name, percent] : progress)
        fuzz::check(services.progress(name) == percent, "the progress of \"" + name + "\" reads back");
    const json written = json::parse(read(file), nullptr, false);
    fuzz::check(written.is_object() && written["leaderboards"].size() == scores.size() &&
                    written["achievements"].size() == progress.size(),
                "the written file holds what the services held and nothing more");
    return 0;
}
