// Flat shapes on an SDL_Renderer in logical screen units: rectangles, quads,
// fans, circles, rings, thick segments and quads with a colour per corner.
// Opaque shapes go straight to the renderer; blended ones through a kept
// scratch texture on SDL's software renderer, which would otherwise blend
// each triangle through a temporary surface of its own. Nothing here
// allocates once its vectors have grown to a frame's needs.
#pragma once

#include "platform/core/math.h"

#include <SDL.h>

#include <vector>

namespace platform {

Uint8 colorByte(float v);
SDL_Color toSdl(Color c);
inline Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
// a to b by t (alpha from a).
inline Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

class Painter {
public:
    explicit Painter(SDL_Renderer* renderer);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    // Output pixels per logical pixel, read from the renderer's scale once a frame.
    void beginFrame();
    float density() const { return density_; }

    void fillRect(float x, float y, float w, float h, Color c);
    void fillQuad(const SDL_FPoint (&p)[4], Color c);
    // Corners in order, each with its own colour, opaque or blended as a whole.
    void shadeQuad(const SDL_FPoint (&p)[4], const Color (&c)[4]);
    void fillFan(SDL_FPoint centre, const SDL_FPoint* rim, int n, Color c);
    void fillCircle(SDL_FPoint centre, float radius, Color c);
    void fillRing(SDL_FPoint centre, float outer, float inner, float from, float to, Color c);
    void fillSegment(SDL_FPoint a, SDL_FPoint b, float width, Color c);
    // A texture into a rect, tinted by `c` (white: as it is).
    void blit(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst, Color c = {1, 1, 1, 1});

    // Many quads in one draw: added, then drawn together (opaque or blended as a whole).
    void batchQuad(const SDL_FPoint (&p)[4], const Color (&c)[4]);
    void flushBatch(bool blended);

    // Scratch points for shapes built by callers.
    std::vector<SDL_FPoint>& rim() { return rim_; }

private:
    void flushGeometry(bool blended);
    void drawTriangles();  // vertices_, as SDL takes them best
    bool blendThroughScratch();

    SDL_Renderer* renderer_;
    float density_ = 1;
    bool software_ = false;  // SDL's software renderer, which blends triangles one by one
    SDL_Texture* scratch_ = nullptr;
    int scratchW_ = 0, scratchH_ = 0;
    std::vector<SDL_Vertex> vertices_;
    std::vector<SDL_Vertex> batch_;
    std::vector<SDL_FPoint> rim_;
};

}  // namespace platform
