// The look of a game as the renderer reads it: which shape and colours each
// kind of world object is drawn with (chosen by tag, name, layer and whether
// it is a trigger), what plays where an object leaves the world, which
// particle bursts are impacts that flash and shake the screen, the backdrop
// per scene and its parallax layers. The game hands one to SceneRenderer; the
// renderer knows no object of its own.
#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How an object is drawn, inside its collider's outline (what kills is
// exactly what is drawn).
enum class Shape : std::uint8_t {
    Hidden,  // not drawn (volumes that only sense)
    Plain,   // a flat shape in `fill`
    Slab,    // a wall: panels with seams and a lit edge
    Hazard,  // danger: striped body, teeth along its long sides, a hot rim
    Portal,  // a doorway of swirling light
    Coin,    // a spinning gold disc
    Bubble,  // a wobbling glassy sphere
    Dart,    // a pointed dart facing the way it flies
    Avatar,  // the player: a face, squash and stretch, a trail
    Goal,    // the end band: a chequered strip between bright edges
    Band,    // a zone that lifts: a faint tint with rising chevrons
    Count
};

// What plays where an object of the style leaves the world while on screen.
enum class Vanish : std::uint8_t {
    None,
    Pop,      // a ring and sparks flying out
    Implode,  // a ring closing in
    Spark,    // a small hot flash and a short shake
    Ring,     // a thin ring and droplets
};

struct Style {
    Shape shape = Shape::Plain;
    Color fill{0.6f, 0.6f, 0.66f, 1};
    Color edge{0.8f, 0.8f, 0.86f, 1};
    Color detail{0.3f, 0.3f, 0.36f, 1};
    Vanish vanish = Vanish::None;
    std::string vanishText;  // rises from where it went ("+1"); empty: none
    bool trail = false;      // a short fading trail behind it
    bool squash = false;     // squashes on a tap, stretches as it moves
    bool aims = false;       // its line's new end point is a tap: bursts at both ends
};

// A picture the renderer draws for an image by its sprite's name (the
// game's names, mapped in its theme).
enum class Icon : std::uint8_t {
    None,  // a plain rectangle in the image's colour
    Star,  // arrives in turn with the others of its row; earned when lit
    Heart,
    Lock,         // a tile with a padlock
    Notes,        // two beamed notes
    NotesStruck,  // the same, struck through
    Cloud,        // a soft puff (placed in the world)
    Coin,         // a coin's face, beside a count
};

struct IconName {
    std::string sprite;
    Icon icon = Icon::None;
};

// The objects a style is for: every condition given must hold; the first
// rule that matches an object wins.
struct StyleRule {
    std::string tag;   // empty: any tag
    std::string name;  // empty: any name
    int layer = -1;    // -1: any layer
    int trigger = -1;  // -1: either, 0: solid colliders only, 1: triggers only
    Style style;
};

// A particle burst whose start is an impact: the screen flashes and the
// world shakes, and the burst is drawn over the interface.
struct ImpactBurst {
    std::string name;            // the burst's object
    Color flash{1, 1, 1, 0.5f};  // at the start, fading; alpha 0: none
    float shake = 10;            // pixels at the start, dying away
    float seconds = 0.45f;       // how long both last (real time)
};

// A vertical gradient behind everything.
struct Backdrop {
    Color top{0.16f, 0.18f, 0.28f, 1};
    Color bottom{0.05f, 0.05f, 0.09f, 1};
};

struct SceneBackdrop {
    std::string scene;
    Backdrop backdrop;
};

// Shapes far behind the shaft that move slower than the world (depth 0:
// fixed on the screen, 1: with the world).
struct ParallaxLayer {
    enum class Kind : std::uint8_t { Girders, Motes } kind = Kind::Motes;
    float depth = 0.5f;
    Color color{1, 1, 1, 0.2f};  // alpha: how much it stands out of the backdrop
    float spacing = 3;           // world units between features
    float size = 0.1f;           // world units
};

struct Theme {
    Icon iconOf(std::string_view sprite) const {
        for (const IconName& i : icons)
            if (i.sprite == sprite) return i.icon;
        return Icon::None;
    }

    std::vector<StyleRule> styles;  // in order
    Style fallback;                 // for objects no rule matches
    std::vector<ImpactBurst> impacts;
    std::vector<SceneBackdrop> scenes;
    // For scenes not listed: this one when `anyScene`, otherwise the
    // camera's colour at the bottom, lifted by `backdropLift` toward white at the top.
    bool anyScene = false;
    Backdrop backdrop;
    float backdropLift = 0.06f;
    std::vector<ParallaxLayer> layers;
    std::vector<IconName> icons;       // sprites not listed are plain rectangles
    Color tap{1, 0.9f, 0.2f, 1};       // the bursts of a tap
    Color litStar{1, 0.82f, 0.2f, 1};  // an interface star in this colour is earned
    float starStagger = 0.3f;          // seconds between stars that arrive together
    std::uint64_t seed = 0x5eed;       // spreads of sparks, motes and phases
};

}  // namespace platform
