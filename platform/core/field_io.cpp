/*
 * Turns JSON values from a scene into typed component fields. The free functions check type and
 * range and answer with a NumberCheck; the FieldLoader overloads turn a bad answer into an error
 * naming the field. A rejected number, text, vector, colour or layer list leaves its field as it
 * was, so the component's own default stays. Object references are handed to the context and bound
 * later, once the objects they name exist.
 */
#include "platform/core/field_io.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

using nlohmann::json;

// Whole numbers are accepted too. The range is checked on the double, since narrowing a value
// beyond the float range is undefined: 1e39 is a finite double but above the float limit of about
// 3.4e38, so it is OutOfRange and `out` is not touched.
NumberCheck readFloat(const json& j, float& out) {
    if (!j.is_number()) return NumberCheck::WrongType;
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) return NumberCheck::OutOfRange;
    out = static_cast<float>(v);
    return NumberCheck::Ok;
}

NumberCheck readWhole(const json& j, std::int64_t min, std::int64_t max, std::int64_t& out) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        // A negative max is ruled out first, because the cast would turn it into a huge unsigned
        // limit. Comparing unsigned also keeps values above the signed 64-bit range from wrapping:
        // 3000000000 against an int's max of 2147483647 is OutOfRange.
        if (max < 0 || v > static_cast<std::uint64_t>(max)) return NumberCheck::OutOfRange;
        out = static_cast<std::int64_t>(v);
        return NumberCheck::Ok;
    }
    // Numbers written with a fraction or exponent are stored as floating point, so 2.0 is
    // WrongType here although its value is whole.
    if (!j.is_number_integer()) return NumberCheck::WrongType;
    const auto v = j.get<std::int64_t>();
    if (v < min || v > max) return NumberCheck::OutOfRange;
    out = v;
    return NumberCheck::Ok;
}

namespace {
// Fills out[0..n) from a list of exactly n numbers; the result is the worst
// problem, a wrong shape or type before a number out of range.
NumberCheck readFloats(const json& j, std::size_t n, float* out) {
    if (!j.is_array() || j.size() != n) return NumberCheck::WrongType;
    NumberCheck result = NumberCheck::Ok;
    for (std::size_t i = 0; i < n; ++i) {
        const NumberCheck c = readFloat(j[i], out[i]);
        // A wrong type ends the loop at once, while a range problem is remembered and the loop
        // goes on: [1e39, "a", 0] gives WrongType. `out` may be partly filled on failure, so
        // callers pass a local array.
        if (c == NumberCheck::WrongType) return c;
        if (c == NumberCheck::OutOfRange) result = c;
    }
    return result;
}
}  // namespace

NumberCheck readVec3(const json& j, Vec3& out) {
    float v[3] = {};
    const NumberCheck c = readFloats(j, 3, v);
    if (c == NumberCheck::Ok) out = {v[0], v[1], v[2]};
    return c;
}

NumberCheck readColor(const json& j, Color& out) {
    float v[4] = {0, 0, 0, 1};
    // A list of 4 is read whole; anything else is measured against 3, so lengths such as 2 or 5
    // fail as WrongType. With 3 numbers the alpha keeps its preset 1.
    const NumberCheck c = readFloats(j, j.is_array() && j.size() == 4 ? 4 : 3, v);
    if (c == NumberCheck::Ok) out = {v[0], v[1], v[2], v[3]};
    return c;
}

std::string FieldLoader::describe(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        // Told apart from other numbers because the whole-number reader refuses it; "expected a
        // whole number, got a number" would not help.
        case json::value_t::number_float: return "a fractional number";
        default: return "a number";
    }
}

void FieldLoader::read(const char* name, const json& j, bool& out) {
    if (!j.is_boolean()) return context_.error(name, "expected true or false, got " + describe(j));
    out = j.get<bool>();
}

void FieldLoader::read(const char* name, const json& j, int& out) {
    std::int64_t v = 0;
    // The limits passed are those of int, so the cast in the Ok case loses nothing.
    switch (readWhole(j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) {
        case NumberCheck::WrongType: return context_.error(name, "expected a whole number, got " + describe(j));
        case NumberCheck::OutOfRange: return context_.error(name, "number out of the 32-bit range");
        case NumberCheck::Ok: out = static_cast<int>(v);
    }
}

void FieldLoader::read(const char* name, const json& j, float& out) {
    switch (readFloat(j, out)) {
        case NumberCheck::WrongType: return context_.error(name, "expected a number, got " + describe(j));
        case NumberCheck::OutOfRange: return context_.error(name, "number out of the float range");
        case NumberCheck::Ok: return;
    }
}

void FieldLoader::read(const char* name, const json& j, std::string& out) {
    if (!j.is_string()) return context_.error(name, "expected a text, got " + describe(j));
    out = j.get<std::string>();
}

void FieldLoader::read(const char* name, const json& j, Vec3& out) {
    switch (readVec3(j, out)) {
        case NumberCheck::WrongType: return context_.error(name, "expected [x, y, z], got " + describe(j));
        case NumberCheck::OutOfRange: return context_.error(name, "number out of the float range");
        case NumberCheck::Ok: return;
    }
}

void FieldLoader::read(const char* name, const json& j, Color& out) {
    switch (readColor(j, out)) {
        case NumberCheck::WrongType:
            return context_.error(name, "expected [r, g, b] or [r, g, b, a] from 0 to 1, got " + describe(j));
        case NumberCheck::OutOfRange: return context_.error(name, "number out of the float range");
        case NumberCheck::Ok: return;
    }
}

void FieldLoader::read(const char* name, const json& j, LayerMask& out) {
    if (!j.is_array()) return context_.error(name, "expected a list of layer numbers, got " + describe(j));
    // Bits are gathered locally and stored after the whole list has passed. [0, 3] gives 1 | 8 =
    // 9, a repeated layer sets the same bit again, and an empty list gives a mask of no layers.
    std::uint32_t bits = 0;
    for (const auto& e : j) {
        std::int64_t layer = 0;
        if (readWhole(e, 0, 31, layer) != NumberCheck::Ok)
            return context_.error(name, "layers are whole numbers from 0 to 31");
        bits |= 1u << layer;
    }
    out.bits = bits;
}

void FieldLoader::read(const char* name, const json& j, ObjectRef& out) {
    // Null is a valid way to write "no reference" and leaves the field as it is.
    if (j.is_null()) return;
    if (!j.is_string()) return context_.error(name, "expected an object path, got " + describe(j));
    const World* world = context_.world();
    // The lambda holds the address of the field, so the component or list element containing it
    // must not move or go away before the context resolves its references. The empty text it
    // returns means the reference fits.
    context_.deferReference(name, j.get<std::string>(), [&out, world](GameObject& target) -> std::string {
        out = ObjectRef(world, target.id(), nullptr);
        return {};
    });
}

void FieldLoader::read(const char* name, const json& j, EventBinding& out) {
    if (!j.is_object()) return context_.error(name, "expected {\"target\": ..., \"method\": ...}, got " + describe(j));
    // Keys are checked first, so a misspelt "argument" is reported instead of being silently
    // ignored.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "method" && it.key() != "argument")
            return context_.error(name, "unknown key \"" + it.key() + "\" in an event");
    // contains() has to come first: indexing a const JSON object with a key it lacks is undefined.
    // `method` and `argument` are stored as they pass, so an event that fails later can be left
    // partly filled.
    if (!j.contains("method") || !j["method"].is_string())
        return context_.error(name, "an event needs a \"method\" text");
    out.method = j["method"].get<std::string>();
    if (j.contains("argument")) {
        if (!j["argument"].is_string()) return context_.error(name, "an event's \"argument\" is a text");
        out.argument = j["argument"].get<std::string>();
        // Lets an empty argument be told from one that was left out.
        out.hasArgument = true;
    }
    if (!j.contains("target")) return context_.error(name, "an event needs a \"target\" object path");
    // The object-reference overload does the rest under the event's field name. A null target is
    // accepted and stays unset, whereas leaving the key out is an error.
    read(name, j["target"], out.target);
}

}  // namespace platform
