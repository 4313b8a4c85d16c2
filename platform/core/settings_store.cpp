/*
 * Keeps typed key/value pairs in a sorted map and passes the changed ones to a backend in batches.
 * The constructor fills the map from the backend; after that the getters read the map alone. The
 * three setters meet in set(), which notes a changed map entry in dirty_, and commit() copies
 * those entries into changed_ and hands them over as one span.
 */
#include "platform/core/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {
// std::bit_cast where the browser build's standard library has none.
std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
}  // namespace

// Two floats compare by bits; for other pairs the variant's == is false when the types differ, so
// replacing the integer 1 with the float 1 is a change.
bool sameStoredValue(const StoredValue& a, const StoredValue& b) {
    const auto* fa = std::get_if<float>(&a);
    const auto* fb = std::get_if<float>(&b);
    if (fa && fb) return bitsOf(*fa) == bitsOf(*fb);
    return a == b;
}

SettingsStore::SettingsStore(std::unique_ptr<StoreBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) return;
    for (auto& entry : backend_->loadAll()) values_.insert_or_assign(std::move(entry.key), std::move(entry.value));
    dirty_.reserve(64);
    changed_.reserve(64);
}

SettingsStore::~SettingsStore() { commit(true); }

std::int32_t SettingsStore::getInt(std::string_view key, std::int32_t fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : fallback;
}

float SettingsStore::getFloat(std::string_view key, float fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::string SettingsStore::getString(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::string(fallback);
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(fallback);
}

bool SettingsStore::has(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::setInt(std::string_view key, std::int32_t value) { set(key, value); }
void SettingsStore::setFloat(std::string_view key, float value) { set(key, value); }
void SettingsStore::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }

void SettingsStore::set(std::string_view key, StoredValue value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        it = values_.emplace(std::string(key), std::move(value)).first;
    } else {
        if (sameStoredValue(it->second, value)) return;  // unchanged values cost no commit
        it->second = std::move(value);
    }
    // An entry set twice before a commit is listed once; its value is read at the commit, so the
    // last one written wins.
    if (std::find(dirty_.begin(), dirty_.end(), it) == dirty_.end()) dirty_.push_back(it);
}

void SettingsStore::flush() { commit(true); }
void SettingsStore::endFrame() {
    if (!dirty_.empty()) commit(false);
}

void SettingsStore::commit(bool durable) {
    if (!backend_) {
        dirty_.clear();
        return;
    }
    // A durable commit goes on with nothing dirty: the backend is then called with an empty span.
    if (dirty_.empty() && !durable) return;
    // Only ever grows, as shrinking would free the strings' room. With five entries left from an
    // earlier commit and two dirty ones, the span covers the first two.
    if (changed_.size() < dirty_.size()) changed_.resize(dirty_.size());
    for (std::size_t i = 0; i < dirty_.size(); ++i) {
        changed_[i].key.assign(dirty_[i]->first);
        changed_[i].value = dirty_[i]->second;
    }
    const std::span<const StoredEntry> changed(changed_.data(), dirty_.size());
    dirty_.clear();
    backend_->commit(changed, durable);
}

std::vector<StoredEntry> SettingsStore::entries() const {
    std::vector<StoredEntry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.push_back({key, value});
    return out;
}

}  // namespace platform
