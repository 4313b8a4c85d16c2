/*
 * Paints a frame's background in two steps: a gradient texture is copied over the whole screen,
 * then the layers are drawn over it in the order given. Gradients are built pixel by pixel once
 * and kept in a small ring keyed by their two colours, so a frame normally costs only a lookup and
 * a copy. The layers keep no state: their positions are worked out anew from the view, the time
 * and the seed. The lattice takes its colours from the same function that fills the gradient,
 * which keeps the two in tune.
 */
#include "platform/render/backdrop.h"

#include "platform/core/ui_components.h"
#include "platform/render/pixel_art.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Alpha is left out because the gradient is opaque whatever its end colours carry.
bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

// The textures belong to the renderer, so this painter must go before the renderer is destroyed.
BackdropPainter::~BackdropPainter() {
    for (Made& m : made_)
        if (m.texture) SDL_DestroyTexture(m.texture);
}

// Rows above the screen take the top colour and rows below it the bottom one, so callers may pass
// the corners of shapes that reach past the edges.
Color BackdropPainter::at(const Backdrop& b, float y) {
    const float t = std::clamp(y / kScreenHeight, 0.f, 1.f);
    return withAlpha(mix(b.top, b.bottom, t), 1);
}

SDL_Texture* BackdropPainter::gradient(const Backdrop& b) {
    // A slot whose texture could not be made is passed over, so the same gradient is tried again
    // on a later draw.
    for (const Made& m : made_)
        if (m.texture && sameColor(m.backdrop.top, b.top) && sameColor(m.backdrop.bottom, b.bottom)) return m.texture;
    const int w = static_cast<int>(kScreenWidth), h = static_cast<int>(kScreenHeight);
    std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // An ordered dither of half a step, so a slow gradient shows no bands.
    constexpr float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < h; ++y) {
        // Half a row is added to sample the colour at the pixel's centre.
        const Color c = at(b, static_cast<float>(y) + 0.5f);
        for (int x = 0; x < w; ++x) {
            // The offset runs from -0.47 to about +0.47 of one 8-bit step. A channel at 100.25 is
            // lifted to 101 in the 4 of 16 cells holding 12 to 15 and stays 100 in the rest; a
            // channel at exactly 100 stays 100 everywhere.
            const float d = (kBayer[y & 3][x & 3] / 16.f - 0.47f) / 255.f;
            auto byte = [&](float v) { return static_cast<Uint32>(std::clamp(v + d, 0.f, 1.f) * 255.f + 0.5f); };
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
        }
    }
    // The slot filled longest ago is replaced, even if it was used a moment ago, because a hit
    // above does not move it in the ring.
    Made& slot = made_[nextMade_];
    nextMade_ = (nextMade_ + 1) % made_.size();
    if (slot.texture) SDL_DestroyTexture(slot.texture);
    slot.backdrop = b;
    slot.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (slot.texture) {
        SDL_UpdateTexture(slot.texture, nullptr, pixels.data(), w * 4);
        // Without blending, the copy replaces what the last frame left, which is why no clear is
        // needed.
        SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_NONE);
    }
    return slot.texture;
}

void BackdropPainter::draw(Painter& painter, const Backdrop& backdrop, const std::vector<ParallaxLayer>& layers,
                           const View& view, double now, std::uint64_t seed) {
    if (SDL_Texture* t = gradient(backdrop)) {
        // When there is no texture, the screen is cleared to the bottom colour instead, so the
        // layers still get a fresh background.
        painter.blit(t, nullptr, SDL_FRect{0, 0, kScreenWidth, kScreenHeight});
    } else {
        const SDL_Color c = toSdl(backdrop.bottom);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_RenderClear(renderer_);
    }
    for (const ParallaxLayer& layer : layers) {
        if (layer.kind == ParallaxLayer::Kind::Girders) girders(painter, backdrop, layer, view);
        else motes(painter, layer, view, now, seed);
    }
}

// A lattice of beams and braces, its cells `spacing` wide, moving with the
// camera by the layer's depth and drawn smaller the farther it is.
void BackdropPainter::girders(Painter& painter, const Backdrop& backdrop, const ParallaxLayer& layer,
                              const View& view) {
    // Written as negated comparisons so that a NaN is refused too.
    if (!(layer.spacing > 0.1f) || !(layer.size > 0)) return;
    // Depth 0 draws at 0.55 of the world's scale and depth 1 at the full scale.
    const float ppu = view.ppu * (0.55f + 0.45f * layer.depth);
    const float cell = layer.spacing * ppu, beam = std::max(2.f, layer.size * ppu);
    // A tiny cell would mean a huge number of quads, and a zero one would keep the loops below
    // from ending.
    if (!(cell > 8) || cell > 4096) return;
    // The layer's origin on the screen: its own camera follows the world's by `depth`.
    const float originX = kScreenWidth / 2 - view.eye.x * layer.depth * ppu + view.shake.x * layer.depth;
    // The eye's y is added where x is subtracted, because the world's y points up and the screen's
    // down.
    const float originY = kScreenHeight / 2 + view.eye.y * layer.depth * ppu + view.shake.y * layer.depth;
    // The layer's alpha is spent here as a mixing weight and the result is opaque, so crossing
    // beams do not add up to a brighter spot.
    auto tone = [&](float y, float k) { return withAlpha(mix(at(backdrop, y), layer.color, layer.color.a * k), 1); };
    auto quad = [&](SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d, float k) {
        const SDL_FPoint p[4] = {a, b, c, d};
        const Color col[4] = {tone(a.y, k), tone(b.y, k), tone(c.y, k), tone(d.y, k)};
        painter.batchQuad(p, col);
    };
    // The first line lies at or less than one cell before the edge: an origin of 250 with cells of
    // 100 gives 250 - 3 * 100 = -50.
    const float firstX = originX - std::ceil(originX / cell) * cell;
    const float firstY = originY - std::ceil(originY / cell) * cell;
    for (float x = firstX; x < kScreenWidth + cell; x += cell)
        quad({x - beam / 2, 0}, {x + beam / 2, 0}, {x + beam / 2, kScreenHeight}, {x - beam / 2, kScreenHeight}, 1);
    for (float y = firstY; y < kScreenHeight + cell; y += cell) {
        quad({0, y - beam / 2}, {kScreenWidth, y - beam / 2}, {kScreenWidth, y + beam / 2}, {0, y + beam / 2}, 0.85f);
        // Braces across each cell below this beam: thinner and fainter.
        const float t = beam * 0.45f;
        for (float x = firstX; x < kScreenWidth + cell; x += cell) {
            // The two braces cross, one falling to the right and one to the left, each starting
            // and ending within the cell's corners.
            quad({x, y}, {x + t, y}, {x + cell, y + cell - t}, {x + cell - t, y + cell}, 0.5f);
            quad({x + cell - t, y}, {x + cell, y}, {x + t, y + cell}, {x, y + cell - t}, 0.5f);
        }
    }
    painter.flushBatch(false);
}

void BackdropPainter::motes(Painter& painter, const ParallaxLayer& layer, const View& view, double now,
                            std::uint64_t seed) {
    if (!(layer.spacing > 0.1f) || !(layer.size > 0)) return;
    const float ppu = view.ppu * (0.55f + 0.45f * layer.depth);
    const float cell = layer.spacing * ppu;
    if (!(cell > 8) || cell > 4096) return;
    // Motes rise slowly through the layer.
    const auto drift = static_cast<float>(std::fmod(now * 0.12, 1e5)) * ppu;
    const float originX = kScreenWidth / 2 - view.eye.x * layer.depth * ppu;
    const float originY = kScreenHeight / 2 + view.eye.y * layer.depth * ppu - drift;
    // Cells are counted from the layer's origin, with one spare before the edge for motes that
    // reach out of their cell. Origin 250 and cells of 100 give floor(-2.5) - 1 = -4; the 3 added
    // to the counts below covers the far edge.
    const auto col0 = static_cast<std::int64_t>(std::floor(-originX / cell)) - 1;
    const auto row0 = static_cast<std::int64_t>(std::floor(-originY / cell)) - 1;
    const auto cols = static_cast<std::int64_t>(kScreenWidth / cell) + 3;
    const auto rows = static_cast<std::int64_t>(kScreenHeight / cell) + 3;
    for (std::int64_t r = row0; r < row0 + rows; ++r)
        for (std::int64_t c = col0; c < col0 + cols; ++c) {
            // A mote's place comes from its cell's numbers and the seed, so it stays the same from
            // frame to frame without being stored. The second hash has another seed because
            // swapping c and r alone would give equal values where c == r.
            const float fx = hash01(c, r, seed), fy = hash01(r, c, seed ^ 0x77);
            const float phase = hash01(c + 31, r - 17, seed) * 6.283f;
            const float size = std::max(1.f, layer.size * ppu * (0.5f + fx));
            // Swings between 0.1 and 1, so a mote dims but does not go out; the phase keeps
            // neighbours out of step.
            const float twinkle = 0.55f + 0.45f * std::sin(static_cast<float>(std::fmod(now, 1e4)) * 1.7f + phase);
            const float x = originX + (static_cast<float>(c) + fx) * cell,
                        y = originY + (static_cast<float>(r) + fy) * cell;
            painter.fillRect(x - size / 2, y - size / 2, size, size, withAlpha(layer.color, layer.color.a * twinkle));
        }
}

}  // namespace platform
