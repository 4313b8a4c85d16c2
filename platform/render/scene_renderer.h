// Draws an Engine's world into an SDL_Renderer at the logical 540 x 960
// portrait size: the backdrop, the world through the first live camera in the
// shapes and colours of the theme the game hands over (theme.h), the
// renderer's own feedback at the moments it notices (feedback.h), the
// interface in hierarchy order, then the scene fade and what covers the game
// (the SDK's advert and exit question). Components only set state; this is
// the one place that turns it into pixels.
//
// observe() looks at the world once per engine frame (draw() does it when it
// has not been done): the moments it notices are timed on real time, so a
// paused game still shows them, and the same frames of a run look the same
// whichever of them were drawn. Steady frames make no heap allocation:
// sprites, gradients and texts are kept as textures, changing numbers are
// composed of glyphs, and the per-frame tables are sized up front.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/ui_components.h"
#include "platform/render/backdrop.h"
#include "platform/render/feedback.h"
#include "platform/render/painter.h"
#include "platform/render/sprite_cache.h"
#include "platform/render/text_drawer.h"
#include "platform/render/text_table.h"
#include "platform/render/theme.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Engine;
class GameObject;
class Collider;
class Image;
class LineRenderer;
class ParticleSystem;

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// What covers the game, from outside the engine.
struct Overlays {
    bool advertPlaying = false;
    double advertSecondsLeft = 0;
    ScreenRect advertClose{};  // the advert's close button, when shown (w > 0)
    double advertSeconds = 3;  // full length, for the bar that runs out
    bool exitPending = false;
    bool paused = false;  // the window lost focus
};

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

inline std::uint64_t objectKey(ObjectId id) { return std::uint64_t{id.generation} << 32 | id.index; }

class SceneRenderer {
public:
    // Opens the font (error() says why when it cannot: texts are then left
    // out and everything else is drawn). The renderer must outlive this.
    explicit SceneRenderer(SDL_Renderer* renderer, std::string fontPath = kDefaultFontPath);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    const std::string& error() const { return text_.error(); }

    // The look; until one is given everything is drawn plain.
    void setTheme(Theme theme);
    // The language every text is drawn in; none: texts as they are held.
    void setTexts(const TextTable* texts) { texts_ = texts; }
    const Theme& theme() const { return theme_; }
    void setGuiPass(GuiPass pass) { guiPass_ = std::move(pass); }

    // Notes what changed since the last engine frame looked at (bursts,
    // taps, objects gone). A runner that draws only some frames calls this
    // on the others.
    void observe(Engine& engine);
    // Clears and draws one whole frame. Does not present.
    void draw(Engine& engine, const Overlays& overlays = {});

    // The world's offset on the screen now (an impact's shake), and the
    // backdrop's colour at a screen row, for tests that sample frames.
    SDL_FPoint shake() const { return view_.shake; }
    Color backdropAt(float y) const { return BackdropPainter::at(backdrop_, y); }

    // Text textures made so far (glyphs apart), glyphs made, and texts held now.
    std::uint64_t textRenders() const { return text_.textRenders(); }
    std::uint64_t glyphRenders() const { return text_.glyphRenders(); }
    std::size_t cachedTexts() const { return text_.cachedTexts(); }
    std::uint64_t missingGlyphs() const { return text_.missingGlyphs(); }
    std::uint64_t spritesPainted() const { return sprites_.painted(); }

private:
    struct WorldItem {
        GameObject* object;
        Collider* collider;
        const Style* style;
        int styleIndex;  // -1: the fallback
    };
    // A collider's outline on the screen.
    struct Placed {
        const WorldItem* item;
        SDL_FPoint q[4];      // a box's corners
        float x, y, w, h;     // their bounds
        bool aligned = true;  // not turned
        bool sphere = false;
        SDL_FPoint centre{};
        float radius = 0;
    };
    using ShapeDraw = void (SceneRenderer::*)(const Placed&);
    struct Burst {
        std::uint64_t id = 0;
        int plays = 0;
        double start = 0;  // real time of the burst's start
        bool seen = false;
    };
    // An object whose leaving the world is shown, as last seen.
    struct Tracked {
        std::uint64_t id = 0;
        Vec3 at{};
        float size = 0;
        float dx = 0;  // which way it last moved along x
        int style = -1;
    };
    struct Star {
        std::uint64_t id = 0;
        double since = 0;  // first seen, real time, with its place in the row added
    };

    void reset();
    void collect(Engine& engine);
    const Style* styleFor(const GameObject& o, const Collider& c, int& index) const;
    void noteBursts(double now);
    void noteGone(double now);
    void noteAvatar(double now);
    void noteStars(double now);

    void drawWorld(double now);
    void drawDecor(const GameObject& o);
    bool place(const WorldItem& item, Placed& out) const;
    void drawShape(const WorldItem& item);
    void drawHidden(const Placed&) {}
    void drawPlain(const Placed& p);
    void drawSlab(const Placed& p);
    void drawHazard(const Placed& p);
    void drawPortal(const Placed& p);
    void drawCoin(const Placed& p);
    void drawBubble(const Placed& p);
    void drawDart(const Placed& p);
    void drawAvatar(const Placed& p);
    void drawGoal(const Placed& p);
    void drawBand(const Placed& p);
    void drawLine(const LineRenderer& line, bool aim);
    void drawBurst(const ParticleSystem& ps, double now);
    void drawInterface(double now);
    void drawImage(const GameObject& o, const Image& image, float x, float y, float w, float h, double now);
    void drawStar(const GameObject& o, const Image& image, float x, float y, float w, float h, double now);
    void drawIcon(Icon icon, float x, float y, float w, float h, Color c);
    void drawOverlays(Engine& engine, const Overlays& overlays);

    // A painted sprite blitted into a screen rect.
    Sprite sprite(Shape shape, int variant, int w, int h, int style, bool opaque);
    float phaseOf(Vec3 p) const;  // a repeatable phase per place (coins, bubbles)
    SDL_FPoint toScreen(Vec3 p) const { return view_.toScreen(p); }

    static const ShapeDraw kShapeDraws[static_cast<int>(Shape::Count)];

    Painter painter_;
    TextDrawer text_;
    SpriteCache sprites_;
    BackdropPainter backdropPainter_;
    Feedback feedback_;
    Theme theme_;
    const TextTable* texts_ = nullptr;
    std::string_view shown(std::string_view text) const { return texts_ ? (*texts_)(text) : text; }
    GuiPass guiPass_;

    std::uint64_t observedFrame_ = 0;
    bool observed_ = false;
    std::uint64_t sceneLoads_ = 0;
    double now_ = 0;

    // Per frame, kept to reuse their memory.
    std::vector<WorldItem> items_;
    std::vector<std::pair<const LineRenderer*, bool>> lines_;  // and whether it is an avatar's aim
    std::vector<const ParticleSystem*> particles_;
    std::vector<GameObject*> interface_;
    std::vector<const GameObject*> decor_;  // images placed in the world (no interface rect)
    std::vector<GuiQuad> gui_;
    std::vector<Burst> bursts_;
    std::vector<Tracked> tracked_, seen_;
    std::vector<Star> stars_, starsSeen_;

    // The avatar of this frame and its aim line's end as last seen.
    const WorldItem* avatar_ = nullptr;
    Vec3 aimEnd_{};
    bool aimKnown_ = false;

    // The camera of this frame.
    View view_;
    Backdrop backdrop_;
};

}  // namespace platform
