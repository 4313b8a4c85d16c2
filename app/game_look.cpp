/*
 * Turns the theme's JSON text into a platform::Theme. readTheme walks the document section by
 * section and leaves the details to small readers for colours, names, styles and backdrops. These
 * throw on bad data, and readTheme turns the throw into false and a message. gameTheme runs it
 * once over the built-in text and keeps the result for the rest of the program. Names in the JSON
 * become enum values through the tables, so a new shape or icon needs a row there.
 */
#include "app/game_look.h"

#include "gameplay/layers.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

using nlohmann::json;

platform::Color color(const json& v) {
    // The size is tested first because indexing past the end of a const json array is not checked
    // by the library. [1, 0, 0] is refused here, and an element that is not a number makes get
    // throw.
    if (!v.is_array() || v.size() != 4) throw std::runtime_error("a colour is four numbers: " + v.dump());
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
}

// N is deduced from the table, so rows can be added without keeping a count. The match is exact,
// case included: "Coin" looked up in kShapes throws 'no shape named "Coin"'.
template <class E, std::size_t N>
E named(const json& v, const std::pair<const char*, E> (&names)[N], const char* what) {
    const std::string name = v.get<std::string>();
    for (const auto& [n, e] : names)
        if (name == n) return e;
    throw std::runtime_error(std::string("no ") + what + " named \"" + name + "\"");
}

constexpr std::pair<const char*, platform::Shape> kShapes[] = {
    {"hidden", platform::Shape::Hidden}, {"plain", platform::Shape::Plain},   {"slab", platform::Shape::Slab},
    {"hazard", platform::Shape::Hazard}, {"portal", platform::Shape::Portal}, {"coin", platform::Shape::Coin},
    {"bubble", platform::Shape::Bubble}, {"dart", platform::Shape::Dart},     {"avatar", platform::Shape::Avatar},
    {"goal", platform::Shape::Goal},     {"band", platform::Shape::Band}};
constexpr std::pair<const char*, platform::Vanish> kVanishes[] = {{"none", platform::Vanish::None},
                                                                  {"pop", platform::Vanish::Pop},
                                                                  {"implode", platform::Vanish::Implode},
                                                                  {"spark", platform::Vanish::Spark},
                                                                  {"ring", platform::Vanish::Ring}};
// The numbers come from gameplay, so renumbering a layer there reaches the theme by itself.
constexpr std::pair<const char*, int> kLayers[] = {{"wall", gameplay::kWallLayer}, {"hazard", gameplay::kHazardLayer}};
constexpr std::pair<const char*, platform::Icon> kIcons[] = {{"star", platform::Icon::Star},
                                                             {"heart", platform::Icon::Heart},
                                                             {"lock", platform::Icon::Lock},
                                                             {"notes", platform::Icon::Notes},
                                                             {"notes-struck", platform::Icon::NotesStruck},
                                                             {"cloud", platform::Icon::Cloud},
                                                             {"coin", platform::Icon::Coin}};
constexpr std::pair<const char*, platform::ParallaxLayer::Kind> kLayerKinds[] = {
    {"girders", platform::ParallaxLayer::Kind::Girders}, {"motes", platform::ParallaxLayer::Kind::Motes}};

platform::Style style(const json& v) {
    platform::Style s;
    // readTheme passes a whole rule in here, so the keys that choose the objects (tag, name,
    // layer, trigger) are let through and read there. Another unknown key throws, so a slip such
    // as "fil" for "fill" is reported instead of being ignored.
    for (const auto& [key, value] : v.items()) {
        if (key == "shape") s.shape = named(value, kShapes, "shape");
        else if (key == "fill") s.fill = color(value);
        else if (key == "edge") s.edge = color(value);
        else if (key == "detail") s.detail = color(value);
        else if (key == "vanish") s.vanish = named(value, kVanishes, "vanish");
        else if (key == "vanishText") s.vanishText = value.get<std::string>();
        else if (key == "trail") s.trail = value.get<bool>();
        else if (key == "squash") s.squash = value.get<bool>();
        else if (key == "aims") s.aims = value.get<bool>();
        else if (key != "tag" && key != "name" && key != "layer" && key != "trigger")
            throw std::runtime_error("a style has no \"" + key + "\"");
    }
    return s;
}

// A member, or an empty array or object when it is absent.
const json& member(const json& doc, const char* key, const json& absent) {
    // The result refers either into doc or to `absent` itself, so both must outlive its use. That
    // is why readTheme keeps its empty array and object in named variables.
    const auto it = doc.find(key);
    return it != doc.end() ? *it : absent;
}

// Both ends are required: `at` throws when one is missing.
platform::Backdrop backdrop(const json& v) { return {color(v.at("top")), color(v.at("bottom"))}; }

}  // namespace

// Built from data/theme.json by CMake (theme_json.cpp in the build folder).
extern "C" const char velnorThemeJson[];

// The view's length is found from the terminating zero of the text.
std::string_view themeJson() { return velnorThemeJson; }

bool readTheme(std::string_view text, platform::Theme& out, std::string& error) {
    // The false turns off parse exceptions: malformed text gives a discarded value, which the next
    // test catches.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the theme is not a JSON object";
        return false;
    }
    try {
        // The theme is built in t and moved to out at the very end, so a failed read leaves out as
        // it was.
        platform::Theme t;
        // `at` makes the styles section required. The rules keep the order they have in the
        // document.
        for (const json& rule : doc.at("styles")) {
            platform::StyleRule r;
            r.tag = rule.value("tag", "");
            r.name = rule.value("name", "");
            if (rule.contains("layer")) r.layer = named(rule["layer"], kLayers, "layer");
            // Stored as 1 or 0; a rule without the key keeps StyleRule's own default.
            if (rule.contains("trigger")) r.trigger = rule["trigger"].get<bool>() ? 1 : 0;
            r.style = style(rule);
            t.styles.push_back(std::move(r));
        }
        if (doc.contains("fallback")) t.fallback = style(doc["fallback"]);
        const json none = json::array(), nothing = json::object();
        // An impact needs a name and a flash; with just those two it gets a shake of 10 and lasts
        // 0.45 s.
        for (const json& i : member(doc, "impacts", none))
            t.impacts.push_back({i.at("name").get<std::string>(), color(i.at("flash")), i.value("shake", 10.f),
                                 i.value("seconds", 0.45f)});
        // The key "default" fills the theme's own backdrop and raises anyScene; other keys are
        // kept as scene names with a backdrop each.
        for (const auto& [scene, b] : member(doc, "backdrops", nothing).items()) {
            if (scene == "default") {
                t.anyScene = true;
                t.backdrop = backdrop(b);
            } else {
                t.scenes.push_back({scene, backdrop(b)});
            }
        }
        for (const json& l : member(doc, "parallax", none))
            t.layers.push_back({named(l.at("kind"), kLayerKinds, "parallax kind"), l.value("depth", 0.5f),
                                color(l.at("color")), l.value("spacing", 3.f), l.value("size", 0.1f)});
        for (const auto& [sprite, icon] : member(doc, "icons", nothing).items())
            t.icons.push_back({sprite, named(icon, kIcons, "icon")});
        // contains has to come first, since [] on a const object is undefined for a key that is
        // not there.
        if (doc.contains("tap")) t.tap = color(doc["tap"]);
        // Required, unlike the tap colour: a theme without interface.star_on is rejected.
        t.litStar = color(doc.at("interface").at("star_on"));
        // The value already in t is the fallback, so the defaults of starStagger and seed stay in
        // Theme alone.
        t.starStagger = doc.value("starStagger", t.starStagger);
        t.seed = doc.value("seed", t.seed);
        out = std::move(t);
        return true;
    } catch (const std::exception& e) {
        // Covers the library's errors for missing keys and wrong types as well as the
        // runtime_errors thrown by the readers above.
        error = std::string("the theme: ") + e.what();
        return false;
    }
}

const platform::Theme& gameTheme() {
    // A local static is initialised on the first call, once even with several threads; later calls
    // return the same object.
    static const platform::Theme theme = [] {
        platform::Theme t;
        std::string error;
        // The text is part of the program and a test reads it: a failure here is a build gone wrong.
        if (!readTheme(themeJson(), t, error)) {
            std::fprintf(stderr, "velnor: %s\n", error.c_str());
            std::abort();
        }
        return t;
    }();
    return theme;
}

}  // namespace app
