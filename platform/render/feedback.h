// What the renderer adds on its own at the moments it notices, all timed on
// real time so that it plays on while the game is paused: bursts at the box
// and the aim point on a tap, an impact's flash and shake, a pop (and a
// rising "+1") where an object left the world, and the avatar's trail and
// squash. Spreads come from hashes of the theme's seed and the event, so the
// same run draws the same pictures. Fixed-size tables: no heap in play.
#pragma once

#include "platform/render/painter.h"
#include "platform/render/theme.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

class TextDrawer;

// The camera of a frame: world to logical screen.
struct View {
    Vec3 eye{};
    float ppu = 40;  // pixels per world unit
    SDL_FPoint shake{};
    SDL_FPoint toScreen(Vec3 p) const;
    bool onScreen(Vec3 p, float margin) const;
};

class Feedback {
public:
    void setTheme(const Theme* theme) { theme_ = theme; }
    // A new scene: nothing carries over.
    void reset();

    // Moments, as they are noticed.
    void tap(Vec3 box, Vec3 aim, double now);
    void impact(const ImpactBurst& burst, Vec3 at, double now);
    void vanish(const Style& style, Vec3 at, float size, double now);
    // The avatar's place this frame (for its trail and stretch).
    void avatarAt(Vec3 p, double now);
    // Whether the avatar was hit and has not moved since.
    bool stunned() const { return stunned_; }

    // The squash of the avatar now: its width and height factors.
    void squash(double now, float& sx, float& sy) const;
    // The world's offset on the screen now (an impact's shake).
    SDL_FPoint shake(double now) const;

    // Effects in the world, under the interface.
    void drawWorld(Painter& painter, TextDrawer& text, const View& view, double now);
    // The avatar's trail (before the avatar).
    void drawTrail(Painter& painter, const View& view, const Style& style, float size) const;
    // An impact's burst ring and flash, over the interface.
    void drawOver(Painter& painter, const View& view, double now);

private:
    enum class Kind : std::uint8_t { None, TapBox, TapAim, Pop, Implode, Spark, Ring };
    struct Effect {
        Kind kind = Kind::None;
        Vec3 at{};
        double start = 0;
        float size = 0.5f;  // world units
        Color color{};
        std::uint64_t seed = 0;
        std::string_view text;  // rises from it (views the theme's style)
    };
    static constexpr std::size_t kMostEffects = 96;
    static constexpr std::size_t kTrail = 10;

    void add(const Effect& e);
    std::uint64_t nextSeed();

    const Theme* theme_ = nullptr;
    std::array<Effect, kMostEffects> effects_{};
    std::size_t nextEffect_ = 0;
    std::uint64_t events_ = 0;

    // The latest impact.
    double impactStart_ = -1e9;
    const ImpactBurst* impactStyle_ = nullptr;  // the theme's
    Vec3 impactAt_{};
    std::uint64_t impactSeed_ = 0;
    // A dart's small shake.
    double jolt_ = -1e9;

    std::array<Vec3, kTrail> trail_{};
    std::size_t trailCount_ = 0, trailNext_ = 0;
    Vec3 lastAvatar_{};
    bool haveAvatar_ = false;
    bool stunned_ = false;
    double tapAt_ = -1e9;
};

}  // namespace platform
