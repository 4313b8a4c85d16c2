// Any text as a scene file, loaded by name through a scene source into an
// engine with every component type of the game and Bullet physics, then
// twenty frames of play and one drawing of the last, as the headless runner
// draws a screenshot. The shipped scenes sit next to it in the source, so
// buttons and timers that change scene find them.
//
// Beyond not crashing: a scene that is not loaded says so and leaves nothing
// of itself behind; a loaded one has exactly its file's top-level objects (in
// order) and templates; and one input in four is loaded a second time into a
// new engine, which must log the same, line for line, and draw the same
// picture.
#include "app/game_registry.h"
#include "app/headless_run.h"
#include "fuzz/fuzz_support.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_app_services.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/software_canvas.h"
#include "sdk/dravik_sdk.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;

constexpr int kFrames = 20;
constexpr const char* kName = "fuzzed";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Shared {
    platform::ComponentRegistry registry;
    std::vector<std::pair<std::string, std::string>> shipped;
    std::unique_ptr<platform::SoftwareCanvas> canvas;
    Shared() {
        std::string error;
        canvas = platform::SoftwareCanvas::create(error);
        fuzz::check(canvas != nullptr, "an off-screen canvas: " + error);
        app::registerAllComponents(registry);
        platform::DirectorySceneSource index(VELNOR_SCENE_DIR);
        for (const auto& name : index.buildOrder())
            shipped.emplace_back(name, readFile(std::string(VELNOR_SCENE_DIR) + "/" + name + ".json"));
    }
};

struct Outcome {
    std::vector<platform::MemoryLog::Entry> log;
    std::uint64_t picture = 0;  // a hash of the drawn pixels
};

std::uint64_t pictureOf(const platform::SoftwareCanvas& canvas) {
    const SDL_Surface* s = canvas.surface();
    return fuzz::hashOf({static_cast<const char*>(s->pixels), static_cast<std::size_t>(s->pitch) * s->h});
}

Outcome play(Shared& shared, const std::string& text, const std::filesystem::path& dataDir) {
    platform::MemoryLog log;
    Outcome out;
    {
        platform::MemorySceneSource scenes;
        for (const auto& [name, json] : shared.shipped) scenes.add(name, json);
        scenes.add(kName, text);
        platform::SettingsStore store;
        platform::ManualWallClock clock(platform::LocalSeconds{std::chrono::seconds{1798020000}});
        platform::HeadlessAppServices appServices(dataDir.string(), log);
        draviksdk::attach(nullptr, &log);
        platform::Engine engine({log, store, clock, appServices, shared.registry, scenes,
                                 [] { return platform::makeBulletPhysicsWorld(); }, 1});
        platform::World& world = engine.world();

        if (!engine.loadSceneNow(kName)) {
            fuzz::check(log.contains(std::string("scene \"") + kName + "\" was not loaded"),
                        "a scene that is not loaded says so");
            fuzz::check(world.roots().empty() && world.templateRoots().empty(),
                        "a scene that is not loaded leaves nothing behind");
        } else {
            const json doc = json::parse(text, nullptr, false);
            fuzz::check(doc.is_object(), "a loaded scene is a JSON object");
            const auto listed = [&](const char* key) { return doc.contains(key) ? doc[key].size() : 0; };
            fuzz::check(world.templateRoots().size() == listed("templates"), "a loaded scene has its templates");
            fuzz::check(world.roots().size() >= listed("objects"), "a loaded scene has its objects");
            for (std::size_t i = 0; i < listed("objects"); ++i) {
                // awake() may already have destroyed an object (not yet released).
                const platform::GameObject* o = world.object(world.roots()[i]);
                fuzz::check(!o || o->name() == doc["objects"][i]["name"].get<std::string>(),
                            "object " + std::to_string(i) + " of the file is root " + std::to_string(i));
            }
            // A renderer of its own: its text textures belong to this engine's components.
            platform::SceneRenderer renderer(shared.canvas->renderer());
            app::installGuiPass(renderer, "en");
            for (int i = 0; i < kFrames && !appServices.quitRequested(); ++i) {
                engine.frame(1.0 / 60);
                renderer.observe(engine);
            }
            renderer.draw(engine);
            out.picture = pictureOf(*shared.canvas);
            engine.applicationQuit();
        }
    }
    draviksdk::attach(nullptr, nullptr);
    out.log = std::move(log.entries);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Shared shared;
    static fuzz::ScratchDir scratch("scene");
    const std::string text(fuzz::asText(data, size));

    const Outcome first = play(shared, text, scratch.fresh());
    if (fuzz::hashOf(text) % 4 != 0) return 0;
    const Outcome second = play(shared, text, scratch.fresh());
    const auto &a = first.log, &b = second.log;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        fuzz::check(a[i].isError == b[i].isError && a[i].frame == b[i].frame && a[i].text == b[i].text,
                    "log line " + std::to_string(i) + " differs the second time: " + a[i].text + " / " + b[i].text);
    fuzz::check(a.size() == b.size(), "the same number of log lines the second time");
    fuzz::check(first.picture == second.picture, "the same picture the second time");
    return 0;
}
