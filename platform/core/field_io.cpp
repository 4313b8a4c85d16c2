#include "platform/core/field_io.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

using nlohmann::json;

std::string FieldLoader::describe(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a fractional number";
        default: return "a number";
    }
}

void FieldLoader::read(const char* name, const json& j, bool& out) {
    if (!j.is_boolean()) return context_.error(name, "expected true or false, got " + describe(j));
    out = j.get<bool>();
}

void FieldLoader::read(const char* name, const json& j, int& out) {
    if (!j.is_number_integer()) return context_.error(name, "expected a whole number, got " + describe(j));
    const auto v = j.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return context_.error(name, "number out of the 32-bit range");
    out = static_cast<int>(v);
}

void FieldLoader::read(const char* name, const json& j, float& out) {
    if (!j.is_number()) return context_.error(name, "expected a number, got " + describe(j));
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max())
        return context_.error(name, "number out of the float range");
    out = static_cast<float>(v);
}

void FieldLoader::read(const char* name, const json& j, std::string& out) {
    if (!j.is_string()) return context_.error(name, "expected a text, got " + describe(j));
    out = j.get<std::string>();
}

void FieldLoader::read(const char* name, const json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
        return context_.error(name, "expected [x, y, z], got " + describe(j));
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

void FieldLoader::read(const char* name, const json& j, Color& out) {
    const bool ok = j.is_array() && (j.size() == 3 || j.size() == 4) &&
                    std::all_of(j.begin(), j.end(), [](const json& e) { return e.is_number(); });
    if (!ok) return context_.error(name, "expected [r, g, b] or [r, g, b, a] from 0 to 1, got " + describe(j));
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
}

void FieldLoader::read(const char* name, const json& j, LayerMask& out) {
    if (!j.is_array()) return context_.error(name, "expected a list of layer numbers, got " + describe(j));
    std::uint32_t bits = 0;
    for (const auto& e : j) {
        if (!e.is_number_integer() || e.get<int>() < 0 || e.get<int>() > 31)
            return context_.error(name, "layers are whole numbers from 0 to 31");
        bits |= 1u << e.get<int>();
    }
    out.bits = bits;
}

void FieldLoader::read(const char* name, const json& j, ObjectRef& out) {
    if (j.is_null()) return;
    if (!j.is_string()) return context_.error(name, "expected an object path, got " + describe(j));
    const World* world = context_.world();
    context_.deferReference(name, j.get<std::string>(), [&out, world](GameObject& target) -> std::string {
        out = ObjectRef(world, target.id(), nullptr);
        return {};
    });
}

void FieldLoader::read(const char* name, const json& j, EventBinding& out) {
    if (!j.is_object()) return context_.error(name, "expected {\"target\": ..., \"method\": ...}, got " + describe(j));
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "method" && it.key() != "argument")
            return context_.error(name, "unknown key \"" + it.key() + "\" in an event");
    if (!j.contains("method") || !j["method"].is_string()) return context_.error(name, "an event needs a \"method\" text");
    out.method = j["method"].get<std::string>();
    if (j.contains("argument")) {
        if (!j["argument"].is_string()) return context_.error(name, "an event's \"argument\" is a text");
        out.argument = j["argument"].get<std::string>();
        out.hasArgument = true;
    }
    if (!j.contains("target")) return context_.error(name, "an event needs a \"target\" object path");
    read(name, j["target"], out.target);
}

}  // namespace platform
