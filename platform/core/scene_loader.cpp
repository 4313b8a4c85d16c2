#include "platform/core/scene_loader.h"

#include "platform/core/field_io.h"
#include "platform/core/world.h"

#include <nlohmann/json.hpp>

namespace platform {

using nlohmann::json;

namespace {

constexpr std::string_view kTemplatePrefix = "template:";

class SceneBuilder final : public LoadContext {
public:
    SceneBuilder(World& world, std::string file) : world_(world), file_(std::move(file)) {}

    SceneBuild run(const std::string& text) {
        json doc;
        try {
            doc = json::parse(text);
        } catch (const json::parse_error& e) {
            fail(file_ + ": not valid JSON: " + e.what());
            return finish();
        }
        if (!doc.is_object()) {
            fail(file_ + ": a scene file is one JSON object with \"objects\" and \"templates\"");
            return finish();
        }
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects" && it.key() != "templates")
                fail(file_ + ": unknown top-level key \"" + it.key() + "\"");
        buildList(doc, "objects", false);
        buildList(doc, "templates", true);
        resolveReferences();
        return finish();
    }

    void error(const std::string& field, const std::string& message) override {
        fail(where_ + ": field \"" + field + "\": " + message);
    }
    void deferReference(const std::string& field, const std::string& path,
                        std::function<std::string(GameObject&)> bind) override {
        pending_.push_back({where_ + ": field \"" + field + "\"", path, std::move(bind)});
    }
    const World* world() const override { return &world_; }

private:
    struct Pending {
        std::string where;
        std::string path;
        std::function<std::string(GameObject&)> bind;
    };

    void fail(std::string message) { result_.errors.push_back(std::move(message)); }

    void buildList(const json& doc, const char* key, bool templates) {
        const auto it = doc.find(key);
        if (it == doc.end()) return;
        if (!it->is_array()) return fail(file_ + ": \"" + key + "\" must be a list of objects");
        for (std::size_t i = 0; i < it->size(); ++i) {
            GameObject* o = buildObject((*it)[i], nullptr, templates, std::string(key) + "[" + std::to_string(i) + "]");
            if (o) (templates ? result_.templates : result_.roots).push_back(o->id());
        }
    }

    static bool readVec3(const json& j, Vec3& out) {
        if (!j.is_array() || j.size() != 3) return false;
        for (const auto& e : j)
            if (!e.is_number()) return false;
        out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
        return true;
    }

    GameObject* buildObject(const json& entry, GameObject* parent, bool templates, const std::string& position) {
        const std::string parentPath = parent ? objectLabel(*parent) : std::string{};
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            fail(file_ + ": " + (parent ? "a child of \"" + parentPath + "\"" : position) +
                 ": an object needs a \"name\" text");
            return nullptr;
        }
        const std::string name = entry["name"].get<std::string>();
        GameObject& o = templates ? world_.createTemplate(name, parent) : world_.createObject(name, parent, true);
        const std::string here = file_ + ": object \"" + objectLabel(o) + "\"";

        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& k = it.key();
            const json& v = it.value();
            if (k == "name" || k == "components" || k == "children") continue;
            if (k == "tag") {
                if (!v.is_string()) fail(here + ": \"tag\" must be a text");
                else o.setTag(v.get<std::string>());
            } else if (k == "layer") {
                if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 31) fail(here + ": \"layer\" must be 0 to 31");
                else o.setLayer(v.get<int>());
            } else if (k == "active") {
                if (!v.is_boolean()) fail(here + ": \"active\" must be true or false");
                else o.setActive(v.get<bool>());
            } else if (k == "position" || k == "rotation" || k == "scale") {
                Vec3 value;
                if (!readVec3(v, value)) fail(here + ": \"" + k + "\" must be [x, y, z]");
                else if (k == "position") o.transform().localPosition = value;
                else if (k == "rotation") o.transform().setLocalEulerAngles(value);
                else o.transform().localScale = value;
            } else {
                fail(here + ": unknown key \"" + k + "\"");
            }
        }

        if (const auto comps = entry.find("components"); comps != entry.end()) {
            if (!comps->is_array()) fail(here + ": \"components\" must be a list");
            else
                for (const auto& c : *comps) buildComponent(o, c, here);
        }
        if (const auto kids = entry.find("children"); kids != entry.end()) {
            if (!kids->is_array()) fail(here + ": \"children\" must be a list");
            else
                for (std::size_t i = 0; i < kids->size(); ++i) buildObject((*kids)[i], &o, templates, position);
        }
        return &o;
    }

    void buildComponent(GameObject& o, const json& entry, const std::string& here) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
            return fail(here + ": a component needs a \"type\" text");
        const std::string typeName = entry["type"].get<std::string>();
        const ComponentType* type = world_.registry().find(typeName);
        if (!type) return fail(here + ": unknown component type \"" + typeName + "\"");
        Component& c = world_.addComponent(o, *type);
        where_ = here + ": component \"" + typeName + "\"";
        FieldLoader loader(entry, *this);
        type->loadFields(c, loader);
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& k = it.key();
            if (k == "type") continue;
            if (k == "enabled") {
                if (!it->is_boolean()) error(k, "expected true or false");
                else c.setEnabled(it->get<bool>());
                continue;
            }
            const auto& known = loader.known();
            if (std::find(known.begin(), known.end(), k) == known.end()) error(k, "unknown field of " + typeName);
        }
    }

    static std::string objectLabel(const GameObject& o) { return (o.isTemplate() ? "template:" : "") + o.path(); }

    GameObject* lookup(std::string_view path) const {
        const bool templates = path.starts_with(kTemplatePrefix);
        if (templates) path.remove_prefix(kTemplatePrefix.size());
        const auto& tops = templates ? result_.templates : result_.roots;
        GameObject* current = nullptr;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            GameObject* next = nullptr;
            if (!current) {
                for (const ObjectId id : tops)
                    if (GameObject* o = world_.object(id); o && o->name() == part) { next = o; break; }
            } else {
                next = current->findChild(part);
            }
            if (!next) return nullptr;
            current = next;
            if (slash == std::string_view::npos) return current;
            start = slash + 1;
        }
    }

    void resolveReferences() {
        for (auto& p : pending_) {
            GameObject* target = lookup(p.path);
            if (!target) {
                fail(p.where + ": no object \"" + p.path + "\" in this scene");
                continue;
            }
            const std::string problem = p.bind(*target);
            if (!problem.empty()) fail(p.where + ": " + problem);
        }
        pending_.clear();
    }

    SceneBuild finish() {
        if (!result_.errors.empty()) {
            // Built objects never woke, so they go without callbacks.
            for (const ObjectId id : result_.roots)
                if (GameObject* o = world_.object(id)) world_.destroy(*o);
            for (const ObjectId id : result_.templates)
                if (GameObject* o = world_.object(id)) world_.destroy(*o);
            result_.roots.clear();
            result_.templates.clear();
        }
        return std::move(result_);
    }

    World& world_;
    std::string file_;
    std::string where_;
    std::vector<Pending> pending_;
    SceneBuild result_;
};

}  // namespace

SceneBuild buildScene(World& world, const std::string& fileLabel, const std::string& jsonText) {
    return SceneBuilder(world, fileLabel).run(jsonText);
}

}  // namespace platform
