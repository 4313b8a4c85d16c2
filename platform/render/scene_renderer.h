// Draws an Engine's world into an SDL_Renderer at the logical 540 x 960
// portrait size: the world through the first live camera, particle bursts and
// aim lines, the interface in hierarchy order, then the scene fade and what
// covers the game (the SDK's advert and exit question). Components only set
// state; this is the one place that turns it into pixels.
//
// Flat shapes in fixed colours, one per kind of object, so that each reads at
// a glance; interface images and texts in their own colours. Text textures are
// cached per Text component and made again only when the text, the size, the
// colour (alpha aside) or the output density changes, so a steady frame makes
// no new textures.
#pragma once

#include "platform/core/math.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _TTF_Font;

namespace platform {

class Engine;
class GameObject;
class Collider;
class LineRenderer;
class ParticleSystem;

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// What covers the game, from outside the engine.
struct Overlays {
    bool advertPlaying = false;
    double advertSecondsLeft = 0;
    double advertSeconds = 3;  // full length, for the bar that runs out
    bool exitPending = false;
    bool paused = false;  // the window lost focus
};

// The fixed colours of the world's kinds, for tests that sample them.
namespace palette {
inline constexpr Color kPlayer{0.25f, 0.92f, 1.f, 1};
inline constexpr Color kWall{0.42f, 0.47f, 0.62f, 1};
inline constexpr Color kWallEdge{0.68f, 0.73f, 0.88f, 1};
inline constexpr Color kDeadly{0.93f, 0.22f, 0.32f, 1};
inline constexpr Color kEndPoint{0.3f, 1.f, 0.55f, 0.28f};
inline constexpr Color kDoor{0.76f, 0.52f, 1.f, 1};
inline constexpr Color kCoin{1.f, 0.72f, 0.1f, 1};
inline constexpr Color kCoinInner{1.f, 0.88f, 0.38f, 1};
inline constexpr Color kDart{1.f, 0.36f, 0.16f, 1};
inline constexpr Color kBubble{0.55f, 0.85f, 1.f, 1};
inline constexpr Color kElastic{0.45f, 1.f, 0.3f, 1};
inline constexpr Color kElasticZone{0.45f, 1.f, 0.3f, 0.16f};
inline constexpr Color kOther{0.6f, 0.6f, 0.66f, 1};
}  // namespace palette

// A full-screen picture of the immediate-mode GUI pass: drawn over the
// interface, before the scene fade, lower depths over higher ones.
struct GuiQuad {
    std::string_view picture;  // "black", "white"; others draw black
    float alpha = 1;
    int depth = 0;
};
// Fills the list with this frame's GUI pictures (the game's components that
// draw in that pass live outside platform/, so the runner supplies this).
using GuiPass = std::function<void(Engine&, std::vector<GuiQuad>&)>;

class SceneRenderer {
public:
    // Opens the font (error() says why when it cannot: texts are then left
    // out and everything else is drawn). The renderer must outlive this.
    explicit SceneRenderer(SDL_Renderer* renderer, std::string fontPath = kDefaultFontPath);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    const std::string& error() const { return error_; }

    // Notes particle bursts started since the last call. draw() does it too;
    // a runner that draws only some frames calls this on the others, so a
    // burst's age is the same whichever frames are drawn.
    void observe(Engine& engine);
    // Clears and draws one whole frame. Does not present.
    void draw(Engine& engine, const Overlays& overlays = {});

    void setGuiPass(GuiPass pass) { guiPass_ = std::move(pass); }

    // Text textures made so far, and those held now (tests of the cache).
    std::uint64_t textRenders() const { return textRenders_; }
    std::size_t cachedTexts() const { return texts_.size(); }

private:
    struct TextEntry {
        std::string text;
        int size = 0;
        std::uint32_t rgb = 0;
        int wrap = 0;
        float density = 0;
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::uint64_t lastFrame = 0;
    };
    struct Burst {
        int plays = 0;
        double start = 0;  // scaled game time of the burst's start
    };
    struct WorldItem {
        GameObject* object;
        Collider* collider;
        int kind;
    };

    void collect(Engine& engine);
    void noteBurst(const ParticleSystem& ps, double now);
    void drawWorld(Engine& engine);
    void drawDecor(const GameObject& o);
    void drawCollider(const WorldItem& item);
    void drawLine(const LineRenderer& line);
    void drawBurst(const ParticleSystem& ps, double now);
    void drawInterface(Engine& engine);
    void drawOverlays(Engine& engine, const Overlays& overlays);

    // Primitives in logical screen units.
    void fillRect(float x, float y, float w, float h, Color c);
    void fillQuad(const SDL_FPoint (&p)[4], Color c);
    void fillFan(SDL_FPoint centre, const SDL_FPoint* rim, int n, Color c);
    void fillCircle(SDL_FPoint centre, float radius, Color c);
    void fillRing(SDL_FPoint centre, float outer, float inner, float from, float to, Color c);
    void fillSegment(SDL_FPoint a, SDL_FPoint b, float width, Color c);
    void flushGeometry(Color c);
    bool blendThroughScratch();
    void drawSprite(const std::string& sprite, float x, float y, float w, float h, Color c);
    // Draws a cached text in the rect (x, y, w, h) scaled by (sx, sy).
    void drawText(TextEntry& entry, std::string_view text, int size, Color c, std::string_view align,
                  float x, float y, float w, float h, float sx, float sy);

    SDL_FPoint toScreen(Vec3 p) const;
    _TTF_Font* font(int pixels);

    SDL_Renderer* renderer_;
    std::string fontPath_;
    std::string error_;
    bool ttf_ = false;
    _TTF_Font* font_ = nullptr;
    bool fontTried_ = false;
    int fontPixels_ = 0;  // the size font_ is set to
    std::unordered_map<std::uint64_t, TextEntry> texts_;  // by Text component
    std::array<TextEntry, 4> overlayTexts_;
    std::unordered_map<std::uint64_t, Burst> bursts_;  // by ParticleSystem component
    std::uint64_t frame_ = 0;
    std::uint64_t textRenders_ = 0;
    float density_ = 1;  // output pixels per logical pixel
    bool software_ = false;  // SDL's software renderer, which blends triangles one by one
    SDL_Texture* scratch_ = nullptr;  // where blended shapes are drawn first
    int scratchW_ = 0, scratchH_ = 0;

    // Per frame, kept to reuse their memory.
    std::vector<WorldItem> items_;
    std::vector<const LineRenderer*> lines_;
    std::vector<const ParticleSystem*> particles_;
    std::vector<GameObject*> interface_;
    // Images placed in the world (no interface rect): background decorations.
    std::vector<const GameObject*> decor_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<SDL_FPoint> rim_;
    std::vector<GuiQuad> gui_;
    GuiPass guiPass_;

    // The camera of this frame.
    Vec3 eye_{};
    float ppu_ = 40;  // pixels per world unit
    Color background_{0.1f, 0.1f, 0.15f, 1};
};

}  // namespace platform
