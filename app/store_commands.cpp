#include "app/store_commands.h"

#include "app/session.h"
#include "platform/core/log.h"
#include "platform/core/settings_store.h"
#include "platform/sqlite/sqlite_store_backend.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>

namespace app {

namespace {
std::unique_ptr<platform::SettingsStore> openStore(const std::string& requested, platform::Log& log) {
    std::string error;
    const std::string dir = resolveDataDir(requested, error);
    if (dir.empty()) {
        std::fprintf(stderr, "velnor: %s\n", error.c_str());
        return nullptr;
    }
    return std::make_unique<platform::SettingsStore>(platform::openSqliteStore(storeFile(dir), log));
}

// The shortest text that reads back as the same float, as a JSON number.
nlohmann::json floatJson(float f) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return nlohmann::json::parse(std::string(buf, r.ptr), nullptr, false).get<double>();
}
}  // namespace

int storeDump(const std::string& dataDir) {
    platform::StreamLog log(stderr, stderr);
    auto store = openStore(dataDir, log);
    if (!store) return 2;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& e : store->entries()) {
        if (const auto* i = std::get_if<std::int32_t>(&e.value)) out[e.key] = *i;
        else if (const auto* f = std::get_if<float>(&e.value)) out[e.key] = floatJson(*f);
        else out[e.key] = std::get<std::string>(e.value);
    }
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

int storeSet(const std::string& dataDir, const std::string& key, const std::string& type, const std::string& value) {
    platform::StreamLog log(stderr, stderr);
    const char* end = value.data() + value.size();
    if (type == "int") {
        std::int32_t v = 0;
        const auto [p, ec] = std::from_chars(value.data(), end, v);
        if (ec != std::errc{} || p != end) {
            std::fprintf(stderr, "velnor: \"%s\" is not a 32-bit integer\n", value.c_str());
            return 2;
        }
        auto store = openStore(dataDir, log);
        if (!store) return 2;
        store->setInt(key, v);
        store->flush();
    } else if (type == "float") {
        float v = 0;
        const auto [p, ec] = std::from_chars(value.data(), end, v);
        if (ec != std::errc{} || p != end) {
            std::fprintf(stderr, "velnor: \"%s\" is not a number\n", value.c_str());
            return 2;
        }
        auto store = openStore(dataDir, log);
        if (!store) return 2;
        store->setFloat(key, v);
        store->flush();
    } else if (type == "text") {
        auto store = openStore(dataDir, log);
        if (!store) return 2;
        store->setString(key, value);
        store->flush();
    } else {
        std::fprintf(stderr, "velnor: the type is int, float or text, not \"%s\"\n", type.c_str());
        return 2;
    }
    return 0;
}

}  // namespace app
