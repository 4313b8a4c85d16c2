// Reading component fields from a scene file, and copying them from one
// component to another, both driven by a type's fields() list.
#pragma once

#include "platform/core/field_types.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Scene numbers, checked before they are narrowed: a float must be finite and
// within the float range, a whole number within [min, max] (JSON keeps
// non-negative numbers unsigned, up to 2^64 - 1).
enum class NumberCheck { Ok, WrongType, OutOfRange };
NumberCheck readFloat(const nlohmann::json& j, float& out);
NumberCheck readWhole(const nlohmann::json& j, std::int64_t min, std::int64_t max, std::int64_t& out);
NumberCheck readVec3(const nlohmann::json& j, Vec3& out);    // [x, y, z]
NumberCheck readColor(const nlohmann::json& j, Color& out);  // [r, g, b] or [r, g, b, a]

// A plain record a scene file writes as one JSON object, e.g. an item of a
// list: any type, not a component, that lists its fields as components do.
struct FieldListProbe {
    template <class F>
    void operator()(const char*, F&) {}
};
template <class T>
concept FieldRecord = !std::is_base_of_v<Component, T> && requires(T & record, FieldListProbe& probe) {
    record.fields(probe);
};

// What the scene loader offers a FieldLoader: error reporting and references
// resolved once every object of the scene exists.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual void error(const std::string& field, const std::string& message) = 0;
    // bind() gets the object the path names; it returns an error text, or
    // nothing when the reference fits.
    virtual void deferReference(const std::string& field, const std::string& path,
                                std::function<std::string(GameObject&)> bind) = 0;
    virtual const World* world() const = 0;
};

class FieldLoader {
public:
    FieldLoader(const nlohmann::json& fields, LoadContext& context) : fields_(fields), context_(context) {}

    template <class F>
    void operator()(const char* name, F& field) {
        known_.emplace_back(name);
        const auto it = fields_.find(name);
        if (it == fields_.end()) return;
        read(name, *it, field);
    }

    // Names listed by the type, for the unknown-field check.
    const std::vector<std::string>& known() const { return known_; }

private:
    void read(const char* name, const nlohmann::json& j, bool& out);
    void read(const char* name, const nlohmann::json& j, int& out);
    void read(const char* name, const nlohmann::json& j, float& out);
    void read(const char* name, const nlohmann::json& j, std::string& out);
    void read(const char* name, const nlohmann::json& j, Vec3& out);
    void read(const char* name, const nlohmann::json& j, Color& out);
    void read(const char* name, const nlohmann::json& j, LayerMask& out);
    void read(const char* name, const nlohmann::json& j, ObjectRef& out);
    void read(const char* name, const nlohmann::json& j, EventBinding& out);

    template <class T>
    void read(const char* name, const nlohmann::json& j, CompRef<T>& out) {
        if (j.is_null()) return;
        if (!j.is_string()) return context_.error(name, "expected an object path, got " + describe(j));
        const World* world = context_.world();
        context_.deferReference(name, j.get<std::string>(), [&out, world](GameObject& target) -> std::string {
            T* component = target.getComponent<T>();
            if (!component) return "object \"" + target.path() + "\" has no component of the field's type";
            out = CompRef<T>(world, componentIdOf(*component), nullptr);
            return {};
        });
    }

    template <FieldRecord T>
    void read(const char* name, const nlohmann::json& j, T& out) {
        if (!j.is_object())
            return context_.error(name, "expected {...} with the fields of one entry, got " + describe(j));
        FieldLoader inner(j, context_);
        out.fields(inner);
        const auto& known = inner.known();
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(known.begin(), known.end(), it.key()) == known.end())
                context_.error(name, "unknown key \"" + it.key() + "\" in an entry");
    }

    template <class T>
    void read(const char* name, const nlohmann::json& j, std::vector<T>& out) {
        if (!j.is_array()) return context_.error(name, "expected a list, got " + describe(j));
        out.clear();
        out.resize(j.size());  // sized once: deferred references point into it
        for (std::size_t i = 0; i < j.size(); ++i) read(name, j[i], out[i]);
    }

    template <class C>
    static ComponentId componentIdOf(const C& c) {
        return c.id();
    }
    static std::string describe(const nlohmann::json& j);

    const nlohmann::json& fields_;
    LoadContext& context_;
    std::vector<std::string> known_;
};

// Which copied object or component stands for which original.
struct RefRemap {
    std::vector<std::pair<ObjectId, ObjectId>> objects;
    std::vector<std::pair<ComponentId, ComponentId>> components;

    // Sorts both lists, so that a remap of a whole scene finds each
    // reference by halving instead of reading the list through.
    void index() {
        std::sort(objects.begin(), objects.end(),
                  [](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
        std::sort(components.begin(), components.end(),
                  [](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
        sorted = true;
    }

    ObjectRef apply(const ObjectRef& ref) const {
        if (const ObjectId* to = find(objects, ref.id())) return ObjectRef(ref.world(), *to, ref.label());
        return ref;
    }
    template <class T>
    CompRef<T> apply(const CompRef<T>& ref) const {
        if (const ComponentId* to = find(components, ref.id())) return CompRef<T>(ref.world(), *to, ref.label());
        return ref;
    }
    EventBinding apply(const EventBinding& b) const {
        EventBinding out = b;
        out.target = apply(b.target);
        return out;
    }
    template <class T>
    std::vector<T> apply(const std::vector<T>& v) const {
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& e : v) out.push_back(apply(e));
        return out;
    }
    // A record's references are remapped field by field (defined below).
    template <FieldRecord T>
    T apply(const T& record) const;
    template <class T>
    const T& apply(const T& plain) const {
        return plain;
    }

private:
    template <class Id>
    static std::uint64_t key(Id id) {
        return (std::uint64_t{id.index} << 32) | id.generation;
    }
    template <class Id>
    const Id* find(const std::vector<std::pair<Id, Id>>& list, Id id) const {
        if (!sorted) {
            for (const auto& [from, to] : list)
                if (from == id) return &to;
            return nullptr;
        }
        const auto it = std::lower_bound(list.begin(), list.end(), key(id),
                                         [](const auto& entry, std::uint64_t k) { return key(entry.first) < k; });
        return it != list.end() && it->first == id ? &it->second : nullptr;
    }
    bool sorted = false;
};

// Copies each listed field from `from` to `to` (same dynamic type): the field
// is found in `from` at the offset it has in `to`.
struct FieldCopier {
    const char* fromBase;
    char* toBase;
    const RefRemap& remap;

    template <class F>
    void operator()(const char*, F& field) {
        const auto offset = reinterpret_cast<char*>(&field) - toBase;
        const F& original = *reinterpret_cast<const F*>(fromBase + offset);
        field = remap.apply(original);
    }
};

template <FieldRecord T>
T RefRemap::apply(const T& record) const {
    T out = record;
    FieldCopier copier{reinterpret_cast<const char*>(&record), reinterpret_cast<char*>(&out), *this};
    out.fields(copier);
    return out;
}

}  // namespace platform
