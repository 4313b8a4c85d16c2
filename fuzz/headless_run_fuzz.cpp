// An input script played in a headless session of a shipped scene: five
// seconds of game (300 frames) on a fixed clock and seed, with the store in
// memory and a data folder emptied before each run. A first line
// "# scene NAME" picks the scene (default: the first level, "game").
//
// Beyond not crashing: the same script played twice in a row gives the same
// log and the same store, bit for bit; so nothing of one run (a static, an
// uninitialised value, a file) may leak into the next. That second run is
// made for one input in four, chosen by the input's bytes.
#include "app/headless_run.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/log.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 300;

struct Outcome {
    std::vector<platform::MemoryLog::Entry> log;
    std::vector<platform::StoredEntry> store;
    std::int64_t frames = 0;
};

bool sameValue(const platform::StoredValue& a, const platform::StoredValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<float>(&a)) return std::memcmp(f, &std::get<float>(b), sizeof *f) == 0;
    return a == b;
}

std::string describe(const platform::MemoryLog::Entry& e) {
    return std::string(e.isError ? "error " : "debug ") + std::to_string(e.frame) + ": " + e.text;
}

void checkSame(const Outcome& a, const Outcome& b) {
    fuzz::check(a.frames == b.frames, "the same number of frames both times");
    const std::size_t lines = std::min(a.log.size(), b.log.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const auto &x = a.log[i], &y = b.log[i];
        fuzz::check(x.isError == y.isError && x.frame == y.frame && x.text == y.text,
                    "log line " + std::to_string(i) + " differs:\n  " + describe(x) + "\n  " + describe(y));
    }
    fuzz::check(a.log.size() == b.log.size(), "the same number of log lines both times");
    fuzz::check(a.store.size() == b.store.size(), "the same number of stored keys both times");
    for (std::size_t i = 0; i < a.store.size(); ++i)
        fuzz::check(a.store[i].key == b.store[i].key && sameValue(a.store[i].value, b.store[i].value),
                    "stored key \"" + a.store[i].key + "\" differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch("headless");
    const std::string_view text = fuzz::asText(data, size);

    std::string error;
    const auto script = platform::parseInputScript(text, "in.txt", app::kFramesPerSecond, error);
    if (!script) return 0;  // the parser's own target looks at rejected scripts

    app::RunOptions options;
    options.scene = "game";
    constexpr std::string_view kScene = "# scene ";
    if (text.starts_with(kScene))
        options.scene = std::string(text.substr(kScene.size(), text.find('\n') - kScene.size()));
    if (!platform::isValidSceneName(options.scene)) return 0;
    options.inputFile = "in.txt";
    options.clock = "2026-12-23 10:00:00";
    options.memoryStore = true;

    auto play = [&]() {
        Outcome out;
        platform::MemoryLog log;
        options.log = &log;
        options.dataDir = scratch.fresh().string();
        {
            std::string openError;
            auto run = app::HeadlessRun::open(options, *script, openError);
            if (!run) {
                out.frames = -1;
                out.log = std::move(log.entries);
                return out;
            }
            while (run->frames() < kFrames && !run->session().app().quitRequested()) run->frame();
            run->engine().applicationQuit();
            out.frames = run->frames();
            out.store = run->session().store().entries();
        }
        out.log = std::move(log.entries);
        return out;
    };

    const Outcome first = play();
    if (fuzz::hashOf(text) % 4 == 0) checkSame(first, play());
    return 0;
}
