// The settings store's file as found on disk. The input is the database
// file, optionally followed by kWalMark and the bytes of its -wal companion.
// The store opens it, reads everything, writes back what it read plus three
// values of its own, closes, and opens it again.
//
// Beyond not crashing: whatever the first open made of the file (kept it, or
// moved it aside and started afresh), the second open reads exactly what was
// written: every value, bit for bit, and nothing else.
#include "fuzz/fuzz_support.h"
#include "platform/core/log.h"
#include "platform/sqlite/sqlite_store_backend.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr std::string_view kWalMark = "\n--velnor-wal--\n";

void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fuzz::check(static_cast<bool>(out), "the scratch file is written");
}

bool sameValue(const platform::StoredValue& a, const platform::StoredValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<float>(&a)) {
        const float g = std::get<float>(b);
        return (std::isnan(*f) && std::isnan(g)) || std::memcmp(f, &g, sizeof g) == 0;  // NaN is kept as NULL
    }
    return a == b;
}

std::string errorsOf(const platform::MemoryLog& log) {
    std::string all;
    for (const auto& e : log.entries)
        if (e.isError) all += "\n  " + e.text;
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch("store");
    const std::string_view input = fuzz::asText(data, size);
    const std::size_t mark = input.find(kWalMark);
    const std::filesystem::path file = scratch.fresh() / "settings.db";
    write(file, input.substr(0, mark));
    if (mark != std::string_view::npos) write(file.string() + "-wal", input.substr(mark + kWalMark.size()));

    platform::SqliteStoreOptions options;
    options.checkpointEvery = std::chrono::milliseconds(60000);
    std::map<std::string, platform::StoredValue> written;
    platform::MemoryLog log;
    bool kept = false;
    {
        platform::SqliteStoreBackend store(file, log, options);
        std::vector<platform::StoredEntry> entries = store.loadAll();
        for (const auto& e : entries) fuzz::check(written.emplace(e.key, e.value).second, "each key is read once");
        const platform::StoredEntry own[] = {
            {"fuzz.int", std::int32_t{-7}}, {"fuzz.float", 0.1f}, {"fuzz.text", std::string("ab\0\xC3\xA9", 5)}};
        for (const auto& e : own) {
            entries.push_back(e);
            written.insert_or_assign(e.key, e.value);
        }
        store.commit(entries, false);
        store.commit({}, true);
        kept = store.keepsChanges();
    }
    if (!kept) return 0;  // nothing was written: the second open would only repeat the first

    platform::MemoryLog again;
    platform::SqliteStoreBackend store(file, again, options);
    const auto back = store.loadAll();
    const std::string why = errorsOf(log) + errorsOf(again);
    fuzz::check(back.size() == written.size(), "the second open reads as many values as were written (" +
                                                   std::to_string(back.size()) + " of " +
                                                   std::to_string(written.size()) + ")" + why);
    for (const auto& e : back) {
        const auto it = written.find(e.key);
        fuzz::check(it != written.end(), "the second open reads only keys that were written: \"" + e.key + "\"" + why);
        fuzz::check(sameValue(it->second, e.value), "\"" + e.key + "\" reads back as written" + why);
    }
    return 0;
}
