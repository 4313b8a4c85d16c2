/*
 * Builds a scene in two phases: first every listed object is created with its components, depth
 * first, then the object references that the components asked for are bound. References wait
 * because a path may name an object that comes later in the text or in the other list. Problems do
 * not stop the work: they gather in one list while the building goes on, so a single run can
 * report many of them. The last step looks at that list and either hands over the ids of the
 * top-level objects and templates or destroys all that was built. The component being read is
 * shared state, which gives each field message its place.
 */
#include "platform/core/scene_loader.h"

#include "platform/core/field_io.h"
#include "platform/core/json_parse.h"
#include "platform/core/world.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace platform {

using nlohmann::json;

namespace {

constexpr std::string_view kTemplatePrefix = "template:";

// Serves one run only, since finish() moves the result out. It is also the LoadContext that
// component types talk to while their fields load, so error() and deferReference() are called from
// inside buildComponent().
class SceneBuilder final : public LoadContext {
public:
    SceneBuilder(World& world, std::string file) : world_(world), file_(std::move(file)) {}

    SceneBuild run(const std::string& text) {
        std::string parseError;
        const std::optional<json> doc = parseJson(text, parseError);
        if (!doc) {
            fail(file_ + ": not valid JSON at " + parseError);
            return finish();
        }
        if (!doc->is_object()) {
            fail(file_ + ": a scene file is one JSON object with \"objects\" and \"templates\"");
            return finish();
        }
        // An unknown key is recorded, but building continues, so faults further down show up in
        // the same result.
        for (auto it = doc->begin(); it != doc->end(); ++it)
            if (it.key() != "objects" && it.key() != "templates")
                fail(file_ + ": unknown top-level key \"" + it.key() + "\"");
        buildList(*doc, "objects", false);
        buildList(*doc, "templates", true);
        // This must follow both lists: an object may refer to a template, and templates are built
        // last.
        resolveReferences();
        return finish();
    }

    // Takes its place from component_, so it may be called only once buildComponent() has set
    // that; before then its pointers are null.
    void error(const std::string& field, const std::string& message) override {
        fail(componentLabel() + ": field \"" + field + "\": " + message);
    }
    void deferReference(const std::string& field, const std::string& path,
                        std::function<std::string(GameObject&)> bind) override {
        // The place is copied, because component_ will have moved on to later components by the
        // time the reference is bound.
        pending_.push_back({component_, field, path, std::move(bind)});
    }
    const World* world() const override { return &world_; }

private:
    // The component whose fields are being read, for messages.
    struct Place {
        const GameObject* object = nullptr;
        // Points at the name inside the registered type, not at the scene's text.
        const std::string* type = nullptr;
    };
    struct Pending {
        Place place;
        std::string field;
        std::string path;
        std::function<std::string(GameObject&)> bind;
    };
    // An object still taking children, and the next of its "children" to build.
    struct Open {
        GameObject* object;
        // Null when the object has no usable list of children. Otherwise it points into the parsed
        // document, which run() keeps alive until the building is over.
        const json* children;
        std::size_t next;
    };
    // A name among the top-level objects (parent none) or a parent's children.
    struct NameKey {
        const GameObject* parent;
        // Can be true only for a top-level key. Children are filed with false even inside a
        // template, as their parent already tells them apart.
        bool templates;
        // A view, not a copy: the text it points at must stay in place for as long as names_ is
        // used.
        std::string_view name;
        bool operator==(const NameKey&) const = default;
    };
    // Mixes in the parent so that equal names under different parents, such as many children
    // called "icon", do not all share one bucket. A collision costs only time, since operator==
    // decides.
    struct NameKeyHash {
        std::size_t operator()(const NameKey& k) const {
            return std::hash<std::string_view>{}(k.name) ^
                   (std::hash<const void*>{}(k.parent) * static_cast<std::size_t>(0x9e3779b97f4a7c15ull)) ^
                   std::size_t{k.templates};
        }
    };

    // One entry here is enough to make finish() discard the whole scene.
    void fail(std::string message) { result_.errors.push_back(std::move(message)); }

    void buildList(const json& doc, const char* key, bool templates) {
        const auto it = doc.find(key);
        // A missing list counts as an empty one, so a scene may have only objects, only templates
        // or neither.
        if (it == doc.end()) return;
        if (!it->is_array()) return fail(file_ + ": \"" + key + "\" must be a list of objects");
        for (std::size_t i = 0; i < it->size(); ++i) buildTree((*it)[i], templates, key, i);
    }

    // Depth-first with an explicit stack: a scene file decides how deep it is.
    void buildTree(const json& entry, bool templates, const char* list, std::size_t index) {
        // If the root cannot be made, its children are skipped too, as they would have no parent.
        // The list name and index serve only the message for a nameless root; a nameless child is
        // described by its parent's path.
        GameObject* root = buildObject(entry, nullptr, templates, list, index);
        if (!root) return;
        (templates ? result_.templates : result_.roots)
            .push_back(root->id());  // at once: finish() takes the whole tree
        open_.clear();
        open_.push_back({root, childrenOf(entry, *root), 0});
        while (!open_.empty()) {
            // This reference is dead once open_ grows, so the parent is copied out and next is
            // advanced before the push below.
            Open& top = open_.back();
            if (!top.children || top.next == top.children->size()) {
                open_.pop_back();
                continue;
            }
            GameObject* parent = top.object;
            // The stack holds one entry for each level from the root down to this parent. If the
            // limit were 3, a grandchild would be the third entry and its own children would be
            // refused. A parent at the limit without children passes, as it was popped above.
            if (open_.size() >= World::kMaxDepth) {
                fail(objectLabel(*parent) + ": children nested deeper than " + std::to_string(World::kMaxDepth) +
                     " levels");
                // Jumping to the end gives one message for this parent instead of one for each of
                // its children.
                top.next = top.children->size();
                continue;
            }
            const json& child = (*top.children)[top.next++];
            if (GameObject* o = buildObject(child, parent, templates, list, index))
                open_.push_back({o, childrenOf(child, *o), 0});
        }
    }

    // The object itself with its keys and components; its children come after.
    GameObject* buildObject(const json& entry, GameObject* parent, bool templates, const char* list,
                            std::size_t index) {
        // Checked before anything is created. The contains() test must come first, because
        // indexing a const json with an absent key is undefined.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            const std::string where = parent ? "a child of \"" + pathOf(*parent) + "\""
                                             : std::string(list) + "[" + std::to_string(index) + "]";
            fail(file_ + ": " + where + ": an object needs a \"name\" text");
            return nullptr;
        }
        std::string name = entry["name"].get<std::string>();
        GameObject& o = templates ? world_.createTemplate(std::move(name), parent)
                                  : world_.createObject(std::move(name), parent, true);

        // nlohmann::json keeps keys sorted by default, so this order is not that of the file and
        // no branch may rely on another having run.
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& k = it.key();
            const json& v = it.value();
            if (k == "name" || k == "components" || k == "children") continue;
            if (k == "tag") {
                if (!v.is_string()) fail(objectLabel(o) + ": \"tag\" must be a text");
                else o.setTag(v.get<std::string>());
            } else if (k == "layer") {
                // Layers 0 and 31 are both accepted; 32, -1 or 1.5 leaves the object's layer as it
                // was and adds an error.
                std::int64_t layer = 0;
                if (readWhole(v, 0, 31, layer) != NumberCheck::Ok) fail(objectLabel(o) + ": \"layer\" must be 0 to 31");
                else o.setLayer(static_cast<int>(layer));
            } else if (k == "active") {
                if (!v.is_boolean()) fail(objectLabel(o) + ": \"active\" must be true or false");
                else o.setActive(v.get<bool>());
            } else if (k == "position" || k == "rotation" || k == "scale") {
                Vec3 value;
                // The value reaches the transform only when both checks pass. Rotation goes
                // through a setter that takes Euler angles, while position and scale are plain
                // fields.
                const NumberCheck check = readVec3(v, value);
                if (check == NumberCheck::WrongType) fail(objectLabel(o) + ": \"" + k + "\" must be [x, y, z]");
                else if (check == NumberCheck::OutOfRange)
                    fail(objectLabel(o) + ": \"" + k + "\": number out of the float range");
                else if (k == "position") o.transform().localPosition = value;
                else if (k == "rotation") o.transform().setLocalEulerAngles(value);
                else o.transform().localScale = value;
            } else {
                fail(objectLabel(o) + ": unknown key \"" + k + "\"");
            }
        }

        // Done after the loop, so tag, layer and transform are already set when a component loads
        // its fields. Components are added in the order of the list.
        if (const auto comps = entry.find("components"); comps != entry.end()) {
            if (!comps->is_array()) fail(objectLabel(o) + ": \"components\" must be a list");
            else
                for (const auto& c : *comps) buildComponent(o, c);
        }
        // Returned even if some keys were wrong, so that the children are still built and checked.
        return &o;
    }

    // Null means nothing to descend into, whether the key is absent or is not a list; only the
    // second case is an error.
    const json* childrenOf(const json& entry, const GameObject& o) {
        const auto kids = entry.find("children");
        if (kids == entry.end()) return nullptr;
        if (kids->is_array()) return &*kids;
        fail(objectLabel(o) + ": \"children\" must be a list");
        return nullptr;
    }

    void buildComponent(GameObject& o, const json& entry) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
            return fail(objectLabel(o) + ": a component needs a \"type\" text");
        const std::string typeName = entry["type"].get<std::string>();
        const ComponentType* type = world_.registry().find(typeName);
        if (!type) return fail(objectLabel(o) + ": unknown component type \"" + typeName + "\"");
        Component& c = world_.addComponent(o, *type);
        // Must be set before loadFields(), which can report errors or defer references through
        // this builder.
        component_ = {&o, &type->name};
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
            // Read after loadFields(), when the loader knows which fields the type has. A key
            // outside that set, such as a misspelt "mas" for "mass", becomes an error instead of
            // being ignored.
            const auto& known = loader.known();
            if (std::find(known.begin(), known.end(), k) == known.end()) error(k, "unknown field of " + typeName);
        }
    }

    // Places in messages are written only when there is something to say:
    // a path costs as much as the object is deep.
    static std::string pathOf(const GameObject& o) { return (o.isTemplate() ? "template:" : "") + o.path(); }
    std::string objectLabel(const GameObject& o) const { return file_ + ": object \"" + pathOf(o) + "\""; }
    std::string componentLabel(const Place& p) const {
        return objectLabel(*p.object) + ": component \"" + *p.type + "\"";
    }
    std::string componentLabel() const { return componentLabel(component_); }

    // Follows the path one name at a time, each looked up under the object found before it. For
    // "Canvas/countdown" the slash is at 6, so "Canvas" is sought at the top level, start becomes
    // 7, and "countdown" is sought among the children of that object. An empty part matches only
    // an object whose name is empty.
    GameObject* lookup(std::string_view path) const {
        const bool templates = path.starts_with(kTemplatePrefix);
        if (templates) path.remove_prefix(kTemplatePrefix.size());
        const GameObject* current = nullptr;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            const std::string_view part =
                path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            // The template flag matters for the first part alone; below it the parent identifies
            // the place.
            const auto it = names_.find(NameKey{current, current ? false : templates, part});
            if (it == names_.end()) return nullptr;
            current = it->second;
            if (slash == std::string_view::npos) return it->second;
            start = slash + 1;
        }
    }

    // The first object of each name among the top-level objects and among
    // each parent's children, the ones lookup() must find.
    void indexNames() {
        // The order in which parents leave the stack does not matter, since the key holds the
        // parent. Among siblings of equal name try_emplace keeps the one listed first.
        std::vector<GameObject*> stack;
        for (const bool templates : {false, true})
            for (const ObjectId id : templates ? result_.templates : result_.roots)
                if (GameObject* o = world_.object(id)) {
                    names_.try_emplace(NameKey{nullptr, templates, o->name()}, o);
                    stack.push_back(o);
                }
        while (!stack.empty()) {
            GameObject* parent = stack.back();
            stack.pop_back();
            for (const ObjectId id : parent->children())
                if (GameObject* c = world_.object(id)) {
                    names_.try_emplace(NameKey{parent, false, c->name()}, c);
                    stack.push_back(c);
                }
        }
    }

    void resolveReferences() {
        // Scenes without references skip the cost of the index.
        if (!pending_.empty()) indexNames();
        for (auto& p : pending_) {
            GameObject* target = lookup(p.path);
            if (!target) {
                fail(componentLabel(p.place) + ": field \"" + p.field + "\": no object \"" + p.path +
                     "\" in this scene");
                continue;
            }
            // An empty text means the binding worked; anything else is the reason it was refused,
            // for instance by the object that was found.
            const std::string problem = p.bind(*target);
            if (!problem.empty()) fail(componentLabel(p.place) + ": field \"" + p.field + "\": " + problem);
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
        // A member is not moved implicitly on return, so without std::move the lists would be
        // copied.
        return std::move(result_);
    }

    World& world_;
    std::string file_;
    Place component_;
    std::vector<Pending> pending_;
    std::vector<Open> open_;
    // Lookups stay constant-time however wide the scene is.
    std::unordered_map<NameKey, GameObject*, NameKeyHash> names_;
    SceneBuild result_;
};

}  // namespace

SceneBuild buildScene(World& world, const std::string& fileLabel, const std::string& jsonText) {
    return SceneBuilder(world, fileLabel).run(jsonText);
}

}  // namespace platform
