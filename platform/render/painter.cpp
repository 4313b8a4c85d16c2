#include "platform/render/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace platform {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Edges for a curve `length` long, one per `step`, from `least` to `most`.
// Scene sizes can be near a float's largest (or overflow to infinity on the
// way to the screen), far past what an int holds: count in floats first.
int edges(float length, float step, int least, int most) {
    const float n = length / step;
    if (!(n > static_cast<float>(least))) return least;  // NaN too
    if (n >= static_cast<float>(most)) return most;
    return static_cast<int>(n);
}

}  // namespace

Uint8 colorByte(float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }
SDL_Color toSdl(Color c) { return {colorByte(c.r), colorByte(c.g), colorByte(c.b), colorByte(c.a)}; }

Painter::Painter(SDL_Renderer* renderer) : renderer_(renderer) {
    vertices_.reserve(1024);
    batch_.reserve(1024);
    rim_.reserve(128);
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name && std::string_view(info.name) == "software" &&
                (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
}

Painter::~Painter() {
    if (scratch_) SDL_DestroyTexture(scratch_);
}

void Painter::beginFrame() {
    float sx = 1, sy = 1;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    density_ = std::clamp(std::min(sx, sy), 0.25f, 8.f);
}

void Painter::fillRect(float x, float y, float w, float h, Color c) {
    if (!(w > 0) || !(h > 0) || c.a <= 0) return;
    const SDL_Color s = toSdl(c);
    SDL_SetRenderDrawBlendMode(renderer_, s.a < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
    const SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(renderer_, &r);
}

void Painter::blit(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst, Color c) {
    if (!texture || !(dst.w > 0) || !(dst.h > 0) || c.a <= 0) return;
    if (dst.x > 4096 || dst.y > 4096 || dst.x + dst.w < -4096 || dst.y + dst.h < -4096) return;
    const SDL_Color s = toSdl(c);
    SDL_SetTextureColorMod(texture, s.r, s.g, s.b);
    SDL_SetTextureAlphaMod(texture, s.a);
    SDL_RenderCopyF(renderer_, texture, src, &dst);
}

void Painter::flushGeometry(bool blended) {
    if (vertices_.empty()) return;
    if (blended && blendThroughScratch()) {
        vertices_.clear();
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    drawTriangles();
    vertices_.clear();
}

// Two triangles a call in SDL's software renderer, which takes heap blocks
// for a call of more (up to 90 KB each, past the free lists' largest, every
// frame); triangles drawn in order look the same whichever call they are in.
void Painter::drawTriangles() {
    const std::size_t perCall = software_ ? 6 : vertices_.size();
    if (perCall == 0) return;
    for (std::size_t first = 0; first < vertices_.size(); first += perCall) {
        const std::size_t count = std::min(perCall, vertices_.size() - first);
        SDL_RenderGeometry(renderer_, nullptr, vertices_.data() + first, static_cast<int>(count), nullptr, 0);
    }
}

// SDL's software renderer blends each triangle through a temporary surface
// of its own (four heap blocks a triangle, a hundred and more a frame). The
// shape is drawn opaque, alpha and all, into a screen-sized texture kept for
// this, over a cleared rectangle around it, and that rectangle is blended
// onto the screen in one copy: the same blend, once per pixel. False (the
// caller draws it as before) for other renderers, or at another scale.
bool Painter::blendThroughScratch() {
    if (!software_ || density_ != 1) return false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    if (!scratch_ || scratchW_ != w || scratchH_ != h) {
        if (scratch_) SDL_DestroyTexture(scratch_);
        scratch_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        scratchW_ = w;
        scratchH_ = h;
        if (!scratch_) return false;
        SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    }
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const SDL_Vertex& v : vertices_) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    // Clamped as floats first: a shape scaled far past the screen has corners
    // no int can hold.
    const auto pixel = [](float v, int limit) {
        if (!(v > 0)) return 0;  // NaN too
        return v < static_cast<float>(limit) ? static_cast<int>(v) : limit;
    };
    const int x0 = pixel(std::floor(minX) - 1, w);
    const int y0 = pixel(std::floor(minY) - 1, h);
    const int x1 = pixel(std::ceil(maxX) + 1, w);
    const int y1 = pixel(std::ceil(maxY) + 1, h);
    if (x1 <= x0 || y1 <= y0) return true;  // off the screen
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    if (SDL_SetRenderTarget(renderer_, scratch_) != 0) return false;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderFillRect(renderer_, &area);
    drawTriangles();
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetTextureColorMod(scratch_, 255, 255, 255);
    SDL_SetTextureAlphaMod(scratch_, 255);
    SDL_RenderCopy(renderer_, scratch_, &area, &area);
    return true;
}

void Painter::fillFan(SDL_FPoint centre, const SDL_FPoint* rim, int n, Color c) {
    if (n < 3 || c.a <= 0) return;
    const SDL_Color s = toSdl(c);
    vertices_.clear();
    for (int i = 0; i < n; ++i) {
        vertices_.push_back({centre, s, {0, 0}});
        vertices_.push_back({rim[i], s, {0, 0}});
        vertices_.push_back({rim[(i + 1) % n], s, {0, 0}});
    }
    flushGeometry(c.a < 1);
}

void Painter::fillQuad(const SDL_FPoint (&p)[4], Color c) {
    if (c.a <= 0) return;
    const SDL_Color s = toSdl(c);
    vertices_.clear();
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back({p[i], s, {0, 0}});
    flushGeometry(c.a < 1);
}

void Painter::shadeQuad(const SDL_FPoint (&p)[4], const Color (&c)[4]) {
    bool blended = false, visible = false;
    for (const Color& k : c) {
        blended = blended || k.a < 1;
        visible = visible || k.a > 0;
    }
    if (!visible) return;
    vertices_.clear();
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back({p[i], toSdl(c[i]), {0, 0}});
    flushGeometry(blended);
}

void Painter::batchQuad(const SDL_FPoint (&p)[4], const Color (&c)[4]) {
    for (int i : {0, 1, 2, 0, 2, 3}) batch_.push_back({p[i], toSdl(c[i]), {0, 0}});
}

void Painter::flushBatch(bool blended) {
    if (batch_.empty()) return;
    vertices_.swap(batch_);
    flushGeometry(blended);
    batch_.clear();
}

void Painter::fillCircle(SDL_FPoint centre, float radius, Color c) {
    if (!(radius > 0)) return;
    const int n = edges(radius, 1.5f, 12, 48);
    rim_.clear();
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / static_cast<float>(n);
        rim_.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    fillFan(centre, rim_.data(), n, c);
}

void Painter::fillRing(SDL_FPoint centre, float outer, float inner, float from, float to, Color c) {
    if (!(outer > inner) || c.a <= 0) return;
    const int n = edges(outer * (to - from), 6.f, 8, 64);
    const SDL_Color s = toSdl(c);
    vertices_.clear();
    auto at = [&](float r, int i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
        return SDL_FPoint{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
    };
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint o0 = at(outer, i), o1 = at(outer, i + 1), i0 = at(inner, i), i1 = at(inner, i + 1);
        for (SDL_FPoint p : {o0, o1, i1, o0, i1, i0}) vertices_.push_back({p, s, {0, 0}});
    }
    flushGeometry(c.a < 1);
}

void Painter::fillSegment(SDL_FPoint a, SDL_FPoint b, float width, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 1e-3f)) return;
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const SDL_FPoint q[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    fillQuad(q, c);
}

}  // namespace platform
