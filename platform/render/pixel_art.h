// Pictures painted by the CPU once and kept as textures: an RGBA image in
// floats with anti-aliased shapes from signed distances, blended straight
// ("over"), then made into an SDL texture. Painting happens when a sprite is
// first needed at a size; drawing it afterwards is a cheap copy.
#pragma once

#include "platform/core/math.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform {

class Pixels {
public:
    Pixels(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }

    // `c` over the pixel, its alpha times `coverage` (0 to 1).
    void blend(int x, int y, Color c, float coverage = 1);
    Color at(int x, int y) const;

    // Every pixel: f(x, y) gives a colour whose alpha is how much of it goes
    // over what is there (pixel centres are at +0.5).
    template <class F>
    void paint(F f) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const Color c = f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                if (c.a > 0) blend(x, y, c, 1);
            }
    }

    // Shapes in pixel units, edges anti-aliased over one pixel.
    void disc(float cx, float cy, float r, Color c);
    void ring(float cx, float cy, float inner, float outer, Color c);
    void roundedRect(float x0, float y0, float x1, float y1, float radius, Color c);
    // A simple polygon (convex or not), corners in either order.
    void polygon(const SDL_FPoint* p, int n, Color c);
    // A stroke of width `w` from a to b with round ends.
    void stroke(SDL_FPoint a, SDL_FPoint b, float w, Color c);
    // Mirrored left to right.
    void flip();

    // A texture of the picture, or null (SDL's error set). Blended unless
    // `opaque`.
    SDL_Texture* texture(SDL_Renderer* renderer, bool opaque = false) const;

private:
    int w_, h_;
    std::vector<float> rgba_;
};

inline Color withCover(Color c, float k) { return {c.r, c.g, c.b, c.a * k}; }

// Coverage of a pixel by a shape whose signed distance (negative inside) is d.
inline float coverage(float d) { return d <= -0.5f ? 1.f : d >= 0.5f ? 0.f : 0.5f - d; }

// Signed distance to a simple polygon (negative inside).
float polygonDistance(const SDL_FPoint* p, int n, float x, float y);

// Signed distance to a rounded rectangle given by its centre and half size.
float roundedRectDistance(float px, float py, float cx, float cy, float hx, float hy, float radius);

// A repeatable value in 0 to 1 for a pair of integers and a seed.
float hash01(std::int64_t a, std::int64_t b, std::uint64_t seed);
std::uint64_t mixBits(std::uint64_t x);

}  // namespace platform
