// Messages from the publisher's SDK to ADManager, as Java sends them: each
// input line is "OPERATION MESSAGE" (the message is the rest of the line),
// posted to the object "ADManager" and delivered by the engine before the
// next frame. The operations are the listener's eleven plus ADManager's own
// requests (showAD, login, logout, moregames), which Java may not call: the
// engine refuses them like any other name outside the listener's answers.
//
// Beyond not crashing, the outcome follows the documented rules, kept here
// as a model: an advert rewards (code 0) and then closes (code 3) into one
// addlife, or closes unrewarded into one addlifefail; only exit code 0 quits; a successful login reports a role
// JSON whose roleId is the open id; a successful channel-id answer stores
// the channel id.
#include "fuzz/fuzz_support.h"
#include "platform/bullet/bullet_physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_app_services.h"
#include "progress/stored_keys.h"
#include "sdk/ad_manager.h"
#include "sdk/register.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>

namespace {

using nlohmann::json;

constexpr std::size_t kMaxMessages = 64;

// What LifeManager was told, across scene changes.
int g_addlife = 0;
int g_addlifefail = 0;

struct LifeProbe : platform::Component {
    void addlife() { ++g_addlife; }
    void addlifefail() { ++g_addlifefail; }
    template <class V>
    void methods(V& v) {
        v("addlife", &LifeProbe::addlife);
        v("addlifefail", &LifeProbe::addlifefail);
    }
};

// The SDK's Java side: an activity, and the calls made on it.
class RecordingJava : public platform::AndroidInterop {
public:
    std::optional<std::string> lastRoleLogin;
    std::optional<platform::JavaObject> getStaticObjectField(std::string_view, std::string_view) override {
        return platform::JavaObject{77};
    }
    void callVoid(platform::JavaObject, std::string_view method, std::span<const platform::JavaArg> args) override {
        if (method == "SDK_GameRoleLogin" && args.size() == 1) lastRoleLogin = args[0].text;
    }
};

constexpr const char* kBoot = R"({"objects": [
  {"name": "ADManager", "components": [{"type": "ADManager"}]},
  {"name": "LifeManager", "components": [{"type": "LifeProbe"}]}]})";
constexpr const char* kLevelSelect = R"({"objects": [{"name": "LifeManager", "components": [{"type": "LifeProbe"}]}]})";

std::optional<json> objectOf(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

std::optional<std::int64_t> codeOf(const json& message) {
    const auto it = message.find("code");
    if (it == message.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return it->get<std::int64_t>();
}

const std::string* textOf(const json& object, const char* member) {
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

struct Model {
    bool reward = false;
    int addlife = 0, addlifefail = 0;
    bool quit = false;
    std::optional<std::string> openId;     // of the latest successful login
    std::optional<std::string> channelId;  // latest one stored

    void apply(std::string_view op, std::string_view text) {
        const auto message = objectOf(text);
        if (!message) return;
        const auto code = codeOf(*message);
        if (!code) return;
        if (op == "showAdCb") {
            if (*code == 0) {
                reward = true;
            } else if (*code == 3) {
                ++(reward ? addlife : addlifefail);
                reward = false;
            }
        } else if (op == "exitCb") {
            quit = quit || *code == 0;
        } else if (op == "loginCb" && *code == 0) {
            const auto data = message->find("data");
            if (data == message->end() || !data->is_object()) return;
            if (const std::string* id = textOf(*data, "dvOpenId")) openId = *id;
        } else if (op == "getChannelIdCb" && *code == 0) {
            const std::string* data = textOf(*message, "data");
            if (!data) return;
            const auto inner = objectOf(*data);
            if (!inner) return;
            if (const std::string* id = textOf(*inner, "channelId")) channelId = *id;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ComponentRegistry registry = [] {
        platform::ComponentRegistry r;
        platform::registerCoreComponents(r);
        draviksdk::registerComponents(r);
        r.add<LifeProbe>("LifeProbe");
        return r;
    }();
    const std::string_view input = fuzz::asText(data, size);
    g_addlife = g_addlifefail = 0;

    platform::MemoryLog log;
    RecordingJava java;
    {
        platform::MemorySceneSource scenes;
        scenes.add("boot", kBoot);
        scenes.add("levelselect", kLevelSelect);
        platform::SettingsStore store;
        platform::ManualWallClock clock(platform::LocalSeconds{std::chrono::seconds{1798020000}});
        platform::HeadlessAppServices appServices("/nonexistent", log);
        draviksdk::attach(&java, &log);
        platform::Engine engine({log, store, clock, appServices, registry, scenes,
                                 [] { return platform::makeBulletPhysicsWorld(); }, 1, nullptr, &java});
        fuzz::check(engine.loadSceneNow("boot"), "the listener's scene loads");
        engine.frame(1.0 / 60);
        draviksdk::ADManager* ads = draviksdk::ADManager::Instance();
        fuzz::check(ads != nullptr, "the listener is up");

        Model model;
        std::size_t pos = 0, messages = 0;
        while (pos < input.size() && messages++ < kMaxMessages) {
            std::size_t end = input.find('\n', pos);
            if (end == std::string_view::npos) end = input.size();
            const std::string_view line = input.substr(pos, end - pos);
            pos = end + 1;
            const std::size_t space = line.find(' ');
            const std::string_view op = line.substr(0, space);
            const std::string_view text = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);

            java.inbox().post({"ADManager", std::string(op), std::string(text)});
            engine.frame(1.0 / 60);
            model.apply(op, text);

            fuzz::check(ads == draviksdk::ADManager::Instance(), "the listener stays the same");
            fuzz::check(ads->isgotreward == model.reward, "the advert's reward is as the messages say");
            fuzz::check(g_addlife == model.addlife && g_addlifefail == model.addlifefail,
                        "LifeManager hears one outcome per closed advert: addlife " + std::to_string(g_addlife) +
                            " (expected " + std::to_string(model.addlife) + "), addlifefail " +
                            std::to_string(g_addlifefail) + " (expected " + std::to_string(model.addlifefail) + ")");
            fuzz::check(appServices.quitRequested() == model.quit, "only an exit answer with code 0 quits");
            fuzz::check(store.getString(progress::kChannelId.name, "\x01") == model.channelId.value_or("\x01"),
                        "the stored channel id is the latest one answered");
            if (model.openId) {
                fuzz::check(ads->roleInfoJson.has_value() && ads->roleInfoJson == java.lastRoleLogin,
                            "a login reports the role it keeps");
                const json role = json::parse(*ads->roleInfoJson, nullptr, false);
                fuzz::check(role.is_object() && role.size() == 9, "the role is a JSON object of nine members");
                fuzz::check(role.value("roleId", std::string("\x01")) == *model.openId, "the role's id is the open id");
            } else {
                fuzz::check(!ads->roleInfoJson, "no role before a successful login");
            }
        }
    }
    draviksdk::attach(nullptr, nullptr);
    return 0;
}
