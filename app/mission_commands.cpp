/*
 * Converts a mission file to JSON and back for the command line. Dumping decodes the file's bytes
 * and prints the JSON piece by piece; writing reads JSON from standard input, checks it while
 * building the records, and replaces the file only when everything has passed. Both directions use
 * one layout, with capacity, size and version beside the entries and null for an empty slot or an
 * absent level list. A failed check throws Bad, which parseMissionsJson turns into an error text.
 */
#include "app/mission_commands.h"

#include "app/session.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_bytes.h"
#include "progress/mission_data_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace app {

using progress::DataManager;

namespace {

// Writes a list's fields without the braces around them, so the caller can put keys of its own
// first, such as "root" or "ID". Missions and their levels both go through here and share one
// `buf`.
template <class T, class Each>
void listJson(const progress::RecordList<T>& list, const char* key, std::string& buf,
              const std::function<void(std::string_view)>& out, Each each) {
    buf += "\"capacity\":" + std::to_string(list.capacity) + ",\"size\":" + std::to_string(list.Count()) +
           ",\"version\":" + std::to_string(list.version) + ",\"" + key + "\":[";
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (i) buf += ',';
        if (list.items[i]) each(*list.items[i]);
        else buf += "null";
        // Keeps memory small for long lists. A piece may end in the middle of a mission, so the
        // receiver has to join the pieces in order and cannot parse one alone.
        if (buf.size() > 64 * 1024) {
            out(buf);
            buf.clear();
        }
    }
    buf += ']';
}

}  // namespace

void writeMissionsJson(const DataManager::MissionList& missions, const std::function<void(std::string_view)>& out) {
    std::string buf = "{\"root\":\"list\",";
    listJson(missions, "missions", buf, out, [&](const DataManager::MissionData& m) {
        buf += "{\"ID\":" + std::to_string(m.ID) + ",";
        if (m.levelsData) {
            listJson(*m.levelsData, "levels", buf, out, [&](const DataManager::LevelData& l) {
                buf += "{\"ID\":" + std::to_string(l.ID) + ",\"isLocked\":" + (l.isLocked ? "true" : "false") + "}";
            });
        } else {
            // The four keys are written even without a level list, because the parser demands the
            // same keys of every mission.
            buf += "\"capacity\":null,\"size\":null,\"version\":null,\"levels\":null";
        }
        buf += '}';
    });
    buf += '}';
    // Hands over what is left since the last full piece; there is at least the closing brace.
    out(buf);
}

std::string missionsJson(const DataManager::MissionList& missions) {
    std::string text;
    writeMissionsJson(missions, [&](std::string_view piece) { text += piece; });
    return text;
}

namespace {

using Json = nlohmann::json;

struct Bad {
    std::string what;
};

// Demands exactly these keys. It must run before a value is fetched with [], since nlohmann's
// const operator[] has no defined result for a missing key.
void keys(const Json& j, const std::string& where, std::initializer_list<const char*> names) {
    if (!j.is_object()) throw Bad{where + " is not an object"};
    for (const char* k : names)
        if (!j.contains(k)) throw Bad{where + " has no \"" + k + "\""};
    // With every name found, a different size can only mean additional keys; the loop then finds
    // one to name in the message.
    if (j.size() != names.size()) {
        for (const auto& [k, v] : j.items()) {
            bool known = false;
            for (const char* n : names) known = known || k == n;
            if (!known) throw Bad{where + " has an unknown key \"" + k + "\""};
        }
    }
}

// The library keeps non-negative whole numbers as unsigned and negative ones as signed, so each
// gets its own range test. 3000000000 fails both and throws, and so does 1.0, which is a
// floating-point number.
std::int32_t int32(const Json& j, const std::string& where) {
    if (j.is_number_unsigned() && j.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(j.get<std::uint64_t>());
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        const auto v = j.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(v);
    }
    throw Bad{where + " is not a 32-bit integer"};
}

// Reads what listJson writes, for missions and for levels. The caller has already checked the
// keys; `each` builds one entry from its JSON and its place.
template <class T, class Each>
std::shared_ptr<progress::RecordList<T>> list(const Json& j, const std::string& where, const char* key, Each each) {
    auto out = std::make_shared<progress::RecordList<T>>();
    out->capacity = int32(j["capacity"], where + ".capacity");
    const std::int32_t size = int32(j["size"], where + ".size");
    out->version = int32(j["version"], where + ".version");
    const Json& entries = j[key];
    if (!entries.is_array()) throw Bad{where + "." + key + " is not an array"};
    // The negative case is tested first, because the cast would turn -1 into a huge count.
    if (size < 0 || static_cast<std::size_t>(size) != entries.size())
        throw Bad{where + ".size is " + std::to_string(size) + " but " + key + " has " +
                  std::to_string(entries.size()) + " entries"};
    if (out->capacity < size) throw Bad{where + ".capacity is less than its size"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Places nest as the lists do, giving messages such as "the root.missions[0].levels[2].ID
        // is not a 32-bit integer".
        const std::string at = where + "." + key + "[" + std::to_string(i) + "]";
        // A null entry keeps its slot, so the entries after it keep their index and the count
        // still matches.
        out->items.push_back(entries[i].is_null() ? nullptr : each(entries[i], at));
    }
    return out;
}

}  // namespace

DataManager::MissionListPtr parseMissionsJson(std::string_view text, std::string& error) {
    // With exceptions turned off, bad syntax gives a discarded value instead of a throw.
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = "the input is not JSON";
        return nullptr;
    }
    try {
        keys(j, "the root", {"root", "capacity", "size", "version", "missions"});
        if (j["root"] != "list") throw Bad{"the root's \"root\" is not \"list\""};
        return list<DataManager::MissionData>(j, "the root", "missions", [](const Json& m, const std::string& where) {
            keys(m, where, {"ID", "capacity", "size", "version", "levels"});
            auto mission = std::make_shared<DataManager::MissionData>();
            mission->ID = int32(m["ID"], where + ".ID");
            // No level list is not the same as an empty one: null needs the three numbers to be
            // null too, while [] needs real numbers with size 0.
            if (m["levels"].is_null()) {
                if (!m["capacity"].is_null() || !m["size"].is_null() || !m["version"].is_null())
                    throw Bad{where + " has no levels but a capacity, size or version"};
                mission->levelsData = nullptr;
                return mission;
            }
            mission->levelsData =
                list<DataManager::LevelData>(m, where, "levels", [](const Json& l, const std::string& at) {
                    keys(l, at, {"ID", "isLocked"});
                    if (!l["isLocked"].is_boolean()) throw Bad{at + ".isLocked is not true or false"};
                    return std::make_shared<DataManager::LevelData>(
                        DataManager::LevelData{int32(l["ID"], at + ".ID"), l["isLocked"].get<bool>()});
                });
            return mission;
        });
    } catch (const Bad& bad) {
        error = bad.what;
        return nullptr;
    }
}

int missionsDump(const std::string& file) {
    std::string error;
    const auto bytes = platform::readFileBytes(file, error);
    // Decoding is skipped when reading failed, so one message below serves both failures with the
    // reason left in `error`.
    const auto missions = bytes ? progress::decodeMissions(*bytes, error) : nullptr;
    if (!missions) {
        std::fprintf(stderr, "velnor: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    writeMissionsJson(*missions, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    std::fputc('\n', stdout);
    // Output may still sit in the buffer, so a full disk can show up only at this flush; the exit
    // code is then 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int missionsWrite(const std::string& file) {
    const std::string text(std::istreambuf_iterator<char>(std::cin), {});
    std::string error;
    const auto missions = parseMissionsJson(text, error);
    if (!missions) {
        std::fprintf(stderr, "velnor: standard input: %s\n", error.c_str());
        return 1;
    }
    // The target is first touched here, after the whole input has passed, so bad JSON leaves an
    // existing file as it was.
    error = platform::replaceFileAtomically(file, progress::encodeMissions(*missions));
    if (!error.empty()) {
        printError(error);
        return 1;
    }
    return 0;
}

}  // namespace app
