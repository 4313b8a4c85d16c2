// What a scene file may set on a component, read from the same fields()
// list the loader uses: each field's name, the form a scene writes it in and
// the value it has when the file leaves it out.
#pragma once

#include "platform/core/field_io.h"
#include "platform/core/field_types.h"
#include "platform/core/float_chars.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <vector>

namespace platform {

struct FieldInfo {
    std::string name;
    std::string form;       // e.g. "float", "[x, y, z]", "object path"
    nlohmann::json absent;  // the value when the scene does not set it
};

class FieldDescriber {
public:
    template <class F>
    void operator()(const char* name, F& field) {
        FieldInfo info{name, form(field), value(field)};
        out_.push_back(std::move(info));
    }
    std::vector<FieldInfo> take() { return std::move(out_); }

private:
    static std::string form(const bool&) { return "true or false"; }
    static std::string form(const int&) { return "whole number"; }
    static std::string form(const float&) { return "number"; }
    static std::string form(const std::string&) { return "text"; }
    static std::string form(const Vec3&) { return "[x, y, z]"; }
    static std::string form(const Color&) { return "[r, g, b, a]"; }
    static std::string form(const LayerMask&) { return "list of layers 0 to 31"; }
    static std::string form(const ObjectRef&) { return "object path"; }
    template <class T>
    static std::string form(const CompRef<T>&) {
        return "object path (of an object with the component)";
    }
    static std::string form(const EventBinding&) { return "{\"target\", \"method\", \"argument\"}"; }
    template <FieldRecord T>
    static std::string form(const T& record) {
        FieldDescriber inner;
        T copy = record;
        copy.fields(inner);
        std::string text = "{";
        for (const FieldInfo& f : inner.take()) text += (text.size() > 1 ? ", \"" : "\"") + f.name + "\": " + f.form;
        return text + "}";
    }
    template <class T>
    static std::string form(const std::vector<T>&) {
        return "list of " + form(T{});
    }

    static nlohmann::json value(const bool& v) { return v; }
    static nlohmann::json value(const int& v) { return v; }
    // The shortest decimal that reads back as the float (0.8, not 0.800000011920929).
    static nlohmann::json value(const float& v) {
        char text[32];
        const auto end = toChars(text, text + sizeof text, v).ptr;
        double shortest = 0;
        fromChars(text, end, shortest);
        return shortest;
    }
    static nlohmann::json value(const std::string& v) { return v; }
    static nlohmann::json value(const Vec3& v) { return {value(v.x), value(v.y), value(v.z)}; }
    static nlohmann::json value(const Color& v) { return {value(v.r), value(v.g), value(v.b), value(v.a)}; }
    static nlohmann::json value(const LayerMask& m) {
        nlohmann::json layers = nlohmann::json::array();
        for (int layer = 0; layer < 32; ++layer)
            if (m.contains(layer)) layers.push_back(layer);
        return layers;
    }
    template <class T>
    static nlohmann::json value(const T&) {
        return nullptr;  // references, events and records start out empty
    }
    template <class T>
    static nlohmann::json value(const std::vector<T>& v) {
        nlohmann::json list = nlohmann::json::array();
        for (const T& e : v) list.push_back(value(e));
        return list;
    }

    std::vector<FieldInfo> out_;
};

}  // namespace platform
