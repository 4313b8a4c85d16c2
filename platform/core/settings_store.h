// The settings store: the game's persistent key/value store of 32-bit
// integers, 32-bit floats and texts.
//
// What it is: an in-memory map that every read and write goes to (so a write
// is seen at once by every later read), plus a backend that makes the changes
// last. What it is not: a database; it has no queries and never deletes keys.
//
// Durability contract (the engine keeps it):
// - endFrame() hands the keys changed during the frame to the backend, which
//   commits them in one transaction before endFrame() returns. That commit is
//   cheap (no fsync) and survives the process being killed.
// - flush() does the same with full durability (survives power loss).
// - A read whose stored value has another type returns the default.
// - Writing the value already held (floats compared by their bits, so NaN
//   matches itself and -0 differs from 0) changes nothing and costs no commit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

using StoredValue = std::variant<std::int32_t, float, std::string>;

struct StoredEntry {
    std::string key;
    StoredValue value;
};

// Where the values last. Implementations: SQLite on disk; nothing in tests.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // Every entry already stored, read once at start-up.
    virtual std::vector<StoredEntry> loadAll() = 0;
    // Writes the entries in one transaction; durable = survive power loss too.
    virtual void commit(std::span<const StoredEntry> changed, bool durable) = 0;
};

class SettingsStore {
public:
    // Without a backend the store lives in memory only.
    explicit SettingsStore(std::unique_ptr<StoreBackend> backend = nullptr);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::int32_t getInt(std::string_view key, std::int32_t fallback) const;
    float getFloat(std::string_view key, float fallback) const;
    std::string getString(std::string_view key, std::string_view fallback) const;
    bool has(std::string_view key) const;

    void setInt(std::string_view key, std::int32_t value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);

    // Commits pending changes durably now.
    void flush();
    // Commits the frame's changes; called by the engine after every frame.
    void endFrame();

    // Every key, sorted by key.
    std::vector<StoredEntry> entries() const;

private:
    void set(std::string_view key, StoredValue value);
    void commit(bool durable);

    using Values = std::map<std::string, StoredValue, std::less<>>;
    Values values_;
    // Keys changed since the last commit, in the order first changed (map
    // nodes stay put, so these stay valid).
    std::vector<Values::const_iterator> dirty_;
    // What the backend is given, kept from commit to commit with its strings'
    // room, so that a commit of known keys makes no copies on the heap.
    std::vector<StoredEntry> changed_;
    std::unique_ptr<StoreBackend> backend_;
};

}  // namespace platform
