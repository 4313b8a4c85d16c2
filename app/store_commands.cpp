/*
 * Prints the settings store as JSON and writes single values to it. The dump loads the database
 * into a map sorted by key and turns that into JSON; the set parses its argument, commits it, and
 * then compares it with what a second, read-only backend finds in the file. JSON goes to standard
 * output and problems to standard error, so the output can be piped. The results serve as exit
 * codes.
 */
#include "app/store_commands.h"

#include "app/session.h"
#include "platform/core/float_chars.h"
#include "platform/core/log.h"
#include "platform/core/settings_store.h"
#include "platform/sqlite/sqlite_store_backend.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <type_traits>

namespace app {

namespace {

// Passes entries on to standard error and counts the error lines, so that a
// command can tell whether the store reported a problem.
class CountingLog final : public platform::Log {
public:
    void debug(std::string_view text) override { out_.debug(text); }
    void error(std::string_view text) override {
        ++errors_;
        out_.error(text);
    }
    int errors() const { return errors_; }

private:
    // Debug lines go to standard error as well, so that standard output carries nothing but the
    // dump's JSON.
    platform::StreamLog out_{stderr, stderr};
    int errors_ = 0;
};

platform::SqliteStoreOptions readOnly() {
    platform::SqliteStoreOptions options;
    options.readOnly = true;
    return options;
}

// Every value the file holds, by key; a key read twice keeps its last value,
// as the game's load does.
std::map<std::string, platform::StoredValue> readStore(const std::string& file, platform::Log& log) {
    platform::SqliteStoreBackend backend(file, log, readOnly());
    std::map<std::string, platform::StoredValue> out;
    for (auto& entry : backend.loadAll()) out.insert_or_assign(std::move(entry.key), std::move(entry.value));
    return out;
}

// The shortest text that reads back as the same float.
std::string floatText(float f) {
    char buf[32];
    const auto r = platform::toChars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

// A JSON number for a finite float; JSON has no NaN or infinity, so those
// are the strings "nan", "inf" and "-inf".
nlohmann::json floatJson(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    // Going through the shortest text keeps 0.1f as 0.1, where widening it directly to double
    // would print 0.10000000149011612. A text like 100 parses as an integer, and get<double> makes
    // it a floating-point number again, printed as 100.0.
    return nlohmann::json::parse(floatText(f), nullptr, false).get<double>();
}

// Names the type with the value, so that a mismatch between an int 1 and a float 1 shows in the
// message.
std::string describe(const platform::StoredValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return "int " + std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) return "float " + floatText(*f);
    return "text \"" + std::get<std::string>(value) + "\"";
}

// True only if the whole text is one number in range: 12abc stops at the a, an empty text has no
// digits, and 3000000000 overflows an int32.
template <class T>
bool parseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = [&] {
        if constexpr (std::is_floating_point_v<T>) return platform::fromChars(text.data(), end, out);
        else return std::from_chars(text.data(), end, out);
    }();
    return ec == std::errc{} && p == end;
}

// Prints the reason for a refusal itself, so the caller just returns 2.
std::optional<platform::StoredValue> parseValue(const std::string& type, const std::string& value) {
    if (type == "int") {
        std::int32_t v = 0;
        if (parseNumber(value, v)) return v;
        std::fprintf(stderr, "velnor: \"%s\" is not a 32-bit integer\n", value.c_str());
    } else if (type == "float") {
        float v = 0;
        if (!parseNumber(value, v)) {
            std::fprintf(stderr, "velnor: \"%s\" is not a number\n", value.c_str());
        } else if (!std::isfinite(v)) {
            std::fprintf(stderr, "velnor: \"%s\" is not a finite number\n", value.c_str());
        } else {
            return v;
        }
    } else if (type == "text") {
        return value;
    } else {
        std::fprintf(stderr, "velnor: the type is int, float or text, not \"%s\"\n", type.c_str());
    }
    return std::nullopt;
}

}  // namespace

int storeDump(const std::string& dataDir) {
    std::string error;
    const std::string dir = dataDirToRead(dataDir, error);
    if (dir.empty()) {
        printError(error);
        return 2;
    }
    CountingLog log;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : readStore(storeFile(dir), log)) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) out[key] = *i;
        else if (const auto* f = std::get_if<float>(&value)) out[key] = floatJson(*f);
        else out[key] = std::get<std::string>(value);
    }
    // Text from the file may not be valid UTF-8; replace writes U+FFFD for bad bytes where the
    // default handler would throw. What could be read is printed even when the result is 1.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return log.errors() == 0 ? 0 : 1;
}

int storeSet(const std::string& dataDir, const std::string& key, const std::string& type, const std::string& value) {
    // Checked before the folder is resolved, so a bad value does not create the default folder.
    const std::optional<platform::StoredValue> parsed = parseValue(type, value);
    if (!parsed) return 2;
    std::string error;
    const std::string dir = resolveDataDir(dataDir, error);
    if (dir.empty()) {
        printError(error);
        return 2;
    }
    const std::string file = storeFile(dir);
    CountingLog log;
    {
        // The enclosing block ends this writing backend before the file is read back.
        platform::SqliteStoreBackend backend(file, log);
        if (!backend.keepsChanges()) {
            std::fprintf(stderr, "velnor: \"%s\" was not saved: %s cannot be written\n", key.c_str(), file.c_str());
            return 1;
        }
        const platform::StoredEntry entry{key, *parsed};
        backend.commit({&entry, 1}, true);
        if (backend.unsavedCount() != 0) {
            std::fprintf(stderr, "velnor: \"%s\" was not saved\n", key.c_str());
            return 1;
        }
    }
    // Read back from the file itself, on a connection of its own.
    const auto stored = readStore(file, log);
    const auto it = stored.find(key);
    // Success rests on this comparison, not on the error count. With 3 in the file after setting a
    // key to 5, the message ends with "the store reads back int 3, not int 5".
    if (it == stored.end() || !platform::sameStoredValue(it->second, *parsed)) {
        const std::string found = it == stored.end() ? "nothing" : describe(it->second);
        std::fprintf(stderr, "velnor: \"%s\" was not saved: the store reads back %s, not %s\n", key.c_str(),
                     found.c_str(), describe(*parsed).c_str());
        return 1;
    }
    return 0;
}

}  // namespace app
