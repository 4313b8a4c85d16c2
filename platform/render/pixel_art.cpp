/*
 * Paints pictures in memory as float RGBA, four values a pixel, row by row from the top. A shape
 * method works out a signed distance at each pixel centre, turns it into coverage and lets paint
 * and blend lay the colour over what is there, so call order is stacking order. Values stay floats
 * between layers and are rounded to bytes only when texture() copies them out. The hash functions
 * keep no state, so equal arguments give equal results.
 */
#include "platform/render/pixel_art.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::uint64_t mixBits(std::uint64_t x) {
    // Adding the constant first keeps 0 from mapping to 0. Each later step can be inverted in
    // 64-bit wrapping arithmetic, so different inputs never collide.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

float hash01(std::int64_t a, std::int64_t b, std::uint64_t seed) {
    // One argument is multiplied before the sum so that (1, 2) and (2, 1) hash apart. The 24 bits
    // kept below fit a float exactly, and both 0 and 1 can come out.
    const std::uint64_t bits =
        mixBits(seed ^ mixBits(static_cast<std::uint64_t>(a) * 0x100000001b3ull + static_cast<std::uint64_t>(b)));
    return static_cast<float>(bits & 0xffffff) / static_cast<float>(0xffffff);
}

// With half size 10 by 5, radius 2 and a point 12 right of the centre, qx is 4 and qy is -3, so
// the result is 4 + 0 - 2 = 2 outside. A radius larger than a half side is cut down to it.
float roundedRectDistance(float px, float py, float cx, float cy, float hx, float hy, float radius) {
    radius = std::min({radius, hx, hy});
    const float qx = std::abs(px - cx) - (hx - radius), qy = std::abs(py - cy) - (hy - radius);
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - radius;
}

Pixels::Pixels(int w, int h)
    : w_(std::max(1, w)),
      h_(std::max(1, h)),
      rgba_(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4, 0.f) {}

void Pixels::blend(int x, int y, Color c, float cover) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    const float a = std::clamp(c.a * cover, 0.f, 1.f);
    if (a <= 0) return;
    float* p = &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 4];
    // Colours are stored unmultiplied, hence the division by the new alpha. White at 0.5 over
    // black at 0.5 gives under 0.25, out 0.75 and a channel of about 0.67. Since a is above 0
    // here, out is too.
    const float under = p[3] * (1 - a);
    const float out = a + under;
    p[0] = (c.r * a + p[0] * under) / out;
    p[1] = (c.g * a + p[1] * under) / out;
    p[2] = (c.b * a + p[2] * under) / out;
    p[3] = out;
}

Color Pixels::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
    const float* p =
        &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Pixels::disc(float cx, float cy, float r, Color c) {
    paint([&](float x, float y) {
        const float d = std::hypot(x - cx, y - cy) - r;
        return withCover(c, coverage(d));
    });
}

void Pixels::ring(float cx, float cy, float inner, float outer, Color c) {
    const float mid = (inner + outer) / 2, half = (outer - inner) / 2;
    paint([&](float x, float y) {
        // For radii 6 and 10, mid is 8 and half is 2, so a point 9 from the centre gets -1, inside
        // the band.
        const float d = std::abs(std::hypot(x - cx, y - cy) - mid) - half;
        return withCover(c, coverage(d));
    });
}

void Pixels::roundedRect(float x0, float y0, float x1, float y1, float radius, Color c) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    if (!(hx > 0) || !(hy > 0)) return;
    paint([&](float x, float y) { return withCover(c, coverage(roundedRectDistance(x, y, cx, cy, hx, hy, radius))); });
}

float polygonDistance(const SDL_FPoint* p, int n, float x, float y) {
    float nearest = 1e9f;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const SDL_FPoint a = p[j], b = p[i];
        const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        const float t = len2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.f, 1.f) : 0.f;
        nearest = std::min(nearest, std::hypot(x - (a.x + ex * t), y - (a.y + ey * t)));
        // Even-odd crossing test. Comparing both ends with the same strict sign counts a shared
        // corner once and skips level edges, so ey is never 0 in the division.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * ex / ey) inside = !inside;
    }
    return inside ? -nearest : nearest;
}

void Pixels::polygon(const SDL_FPoint* p, int n, Color c) {
    if (n < 3) return;
    paint([&](float x, float y) { return withCover(c, coverage(polygonDistance(p, n, x, y))); });
}

void Pixels::stroke(SDL_FPoint a, SDL_FPoint b, float w, Color c) {
    const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
    paint([&](float x, float y) {
        // When both ends coincide t stays 0 and the stroke becomes a dot of diameter w.
        const float t = len2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.f, 1.f) : 0.f;
        const float d = std::hypot(x - (a.x + ex * t), y - (a.y + ey * t)) - w / 2;
        return withCover(c, coverage(d));
    });
}

void Pixels::flip() {
    // Only the left half is walked, or pixels would be swapped back. At width 5, columns 0 and 4
    // and columns 1 and 3 trade places and column 2 stays.
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_ / 2; ++x) {
            float* l =
                &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 4];
            float* r = &rgba_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) +
                               static_cast<std::size_t>(w_ - 1 - x)) *
                              4];
            for (int k = 0; k < 4; ++k) std::swap(l[k], r[k]);
        }
}

SDL_Texture* Pixels::texture(SDL_Renderer* renderer, bool opaque) const {
    std::vector<Uint32> argb(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_));
    auto byte = [](float v) { return static_cast<Uint32>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const float* p = &rgba_[i * 4];
        // An opaque picture drops its alpha without darkening the colour beneath it.
        argb[i] = (opaque ? 255u : byte(p[3])) << 24 | byte(p[0]) << 16 | byte(p[1]) << 8 | byte(p[2]);
    }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w_, h_);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, argb.data(), w_ * 4);
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return t;
}

}  // namespace platform
