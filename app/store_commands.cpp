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

namespace {
template <class T>
bool parseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && p == end;
}
}  // namespace

int storeSet(const std::string& dataDir, const std::string& key, const std::string& type, const std::string& value) {
    platform::StoredValue parsed;
    if (type == "int") {
        std::int32_t v = 0;
        if (!parseNumber(value, v)) {
            std::fprintf(stderr, "velnor: \"%s\" is not a 32-bit integer\n", value.c_str());
            return 2;
        }
        parsed = v;
    } else if (type == "float") {
        float v = 0;
        if (!parseNumber(value, v)) {
            std::fprintf(stderr, "velnor: \"%s\" is not a number\n", value.c_str());
            return 2;
        }
        parsed = v;
    } else if (type == "text") {
        parsed = value;
    } else {
        std::fprintf(stderr, "velnor: the type is int, float or text, not \"%s\"\n", type.c_str());
        return 2;
    }
    platform::StreamLog log(stderr, stderr);
    auto store = openStore(dataDir, log);
    if (!store) return 2;
    if (const auto* i = std::get_if<std::int32_t>(&parsed)) store->setInt(key, *i);
    else if (const auto* f = std::get_if<float>(&parsed)) store->setFloat(key, *f);
    else store->setString(key, std::get<std::string>(parsed));
    store->flush();
    return 0;
}

}  // namespace app
