// Where scene files come from: one JSON text per scene name, and the build
// order that gives each scene its index.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SceneSource {
public:
    virtual ~SceneSource() = default;
    // The scene's text, or nothing with `error` set.
    virtual std::optional<std::string> read(std::string_view name, std::string& error) const = 0;
    // Whether read() would find the scene; sources that can tell without
    // reading it say so faster.
    virtual bool contains(std::string_view name) const {
        std::string error;
        return read(name, error).has_value();
    }
    // A name for messages, e.g. the file path.
    virtual std::string describe(std::string_view name) const = 0;
    virtual const std::vector<std::string>& buildOrder() const = 0;
};

// Scenes as files "<dir>/<name>.json"; the build order is "<dir>/index.json",
// {"scenes": ["start", "login", ...]}. Scene names are letters, digits, '_'
// and '-' only, so a name can never reach outside the folder.
class DirectorySceneSource : public SceneSource {
public:
    explicit DirectorySceneSource(std::filesystem::path dir);
    std::optional<std::string> read(std::string_view name, std::string& error) const override;
    bool contains(std::string_view name) const override;
    std::string describe(std::string_view name) const override;
    const std::vector<std::string>& buildOrder() const override { return order_; }
    // Problems found reading index.json, empty when fine.
    const std::string& indexError() const { return indexError_; }

private:
    std::filesystem::path dir_;
    std::vector<std::string> order_;
    std::string indexError_;
};

// Scenes held in memory, for tests.
class MemorySceneSource : public SceneSource {
public:
    void add(std::string name, std::string json);
    std::optional<std::string> read(std::string_view name, std::string& error) const override;
    bool contains(std::string_view name) const override;
    std::string describe(std::string_view name) const override { return std::string(name) + ".json"; }
    const std::vector<std::string>& buildOrder() const override { return order_; }

private:
    std::vector<std::pair<std::string, std::string>> scenes_;
    std::vector<std::string> order_;
};

bool isValidSceneName(std::string_view name);

}  // namespace platform
