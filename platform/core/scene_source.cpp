/*
 * Supplies scene texts by name, either from a folder or from memory. The folder source reads its
 * build order once, when constructed, and opens a scene's file anew at each read. Lookups do not
 * consult the build order, so a scene missing from it can still be read by name.
 */
#include "platform/core/scene_source.h"

#include "platform/core/json_parse.h"

#include <fstream>
#include <sstream>

namespace platform {

// Accepts 1 to 64 characters. "level-2" passes, while "level.2" stops at the dot, and bytes
// outside ASCII fail every range.
bool isValidSceneName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A faulty index leaves order_ empty and the reason in indexError_, which the caller has to check.
DirectorySceneSource::DirectorySceneSource(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::ifstream in(dir_ / "index.json");
    if (!in) {
        indexError_ = (dir_ / "index.json").string() + ": cannot be read";
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const auto j = parseJson(text.str(), error);
    if (!j) {
        indexError_ = (dir_ / "index.json").string() + ": not valid JSON at " + error;
        return;
    }
    // Using end() for a document that is not an object lets one test below cover both that and a
    // missing key.
    const auto scenes = j->is_object() ? j->find("scenes") : j->end();
    if (scenes == j->end() || !scenes->is_array()) {
        indexError_ = (dir_ / "index.json").string() + ": expected {\"scenes\": [names]}";
        return;
    }
    for (const auto& name : *scenes) {
        if (!name.is_string()) {
            indexError_ = (dir_ / "index.json").string() + ": scene names are texts";
            // Names already taken are dropped, so ["start", 3] gives no order rather than half of
            // one.
            order_.clear();
            return;
        }
        order_.push_back(name.get<std::string>());
    }
}

std::optional<std::string> DirectorySceneSource::read(std::string_view name, std::string& error) const {
    if (!isValidSceneName(name)) {
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in "\"" + std::string(name).
        error.assign(1, '"').append(name).append("\" is not a scene name");
        return std::nullopt;
    }
    // Binary mode keeps line endings as they are in the file.
    std::ifstream in(dir_ / (std::string(name) + ".json"), std::ios::binary);
    if (!in) {
        error = describe(name) + ": no such scene file";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DirectorySceneSource::contains(std::string_view name) const {
    // With an error code, a file system failure yields false instead of an exception.
    std::error_code ec;
    return isValidSceneName(name) && std::filesystem::is_regular_file(dir_ / (std::string(name) + ".json"), ec);
}

std::string DirectorySceneSource::describe(std::string_view name) const {
    return (dir_ / (std::string(name) + ".json")).string();
}

void MemorySceneSource::add(std::string name, std::string json) {
    // Copied before the move below, which would leave name unspecified.
    order_.push_back(name);
    scenes_.emplace_back(std::move(name), std::move(json));
}

std::optional<std::string> MemorySceneSource::read(std::string_view name, std::string& error) const {
    for (const auto& [n, text] : scenes_)
        if (n == name) return text;
    error = describe(name) + ": no such scene file";
    return std::nullopt;
}

bool MemorySceneSource::contains(std::string_view name) const {
    for (const auto& entry : scenes_)
        if (entry.first == name) return true;
    return false;
}

}  // namespace platform
