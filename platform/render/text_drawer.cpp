/*
 * Draws text by one of two paths, chosen in draw() by composed(): numbers are put together from
 * glyph textures, other text is rendered whole and kept in texts_. Both take their font from a
 * table by pixel size. Layout is done in font pixels, then divided by the density and multiplied
 * by the scale. beginFrame() has to come before a frame's draws, since it sets the density and the
 * frame number stamped on entries; endFrame() evicts by that number. Glyphs and fonts stay until
 * the destructor.
 */
#include "platform/render/text_drawer.h"

#include "platform/render/painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kMostTexts = 256;

enum Align { kCentre, kLeft, kRight };

int alignOf(std::string_view a) { return a == "left" ? kLeft : a == "right" ? kRight : kCentre; }

// Takes the hash so far as `h`, so calls can be chained to cover several values.
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The next codepoint of UTF-8 text at `i` (a bad byte reads as itself).
std::uint32_t nextCodepoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    // The lead byte tells how many bytes follow, and the mask strips its length bits: C3 A9 gives
    // 3, then 3 << 6 | 29 hex = E9. A sequence cut short ends early, but `i` has moved at least
    // one byte, so callers' loops finish.
    int extra = b0 >= 0xf0 ? 3 : b0 >= 0xe0 ? 2 : b0 >= 0xc0 ? 1 : 0;
    std::uint32_t cp = b0 & (0x3fu >> extra);
    while (extra-- > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
        cp = cp << 6 | (static_cast<unsigned char>(s[i++]) & 0x3fu);
    return cp;
}

}  // namespace

TextDrawer::TextDrawer(SDL_Renderer* renderer, std::string fontPath)
    : renderer_(renderer), fontPath_(std::move(fontPath)) {
    if (TTF_Init() != 0) {
        error_ = std::string("no text drawing: ") + TTF_GetError();
        return;
    }
    ttf_ = true;
    // Opens one size as a trial, so a bad path is reported here and not at the first draw.
    if (!font(32)) error_ = "no text drawing: cannot open the font " + fontPath_ + ": " + TTF_GetError();
    texts_.reserve(kMostTexts * 2);
    glyphs_.reserve(512);
}

TextDrawer::~TextDrawer() {
    for (auto& [key, e] : texts_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    for (auto& [key, g] : glyphs_)
        if (g.texture) SDL_DestroyTexture(g.texture);
    // Fonts must be closed before TTF_Quit. Sizes that failed to open are in the table as null.
    for (auto& [size, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (ttf_) TTF_Quit();
}

_TTF_Font* TextDrawer::font(int pixels) {
    pixels = std::clamp(pixels, 1, 512);
    auto it = fonts_.find(pixels);
    if (it != fonts_.end()) return it->second;
    if (!ttf_) return nullptr;
    TTF_Font* f = TTF_OpenFontIndex(fontPath_.c_str(), pixels, 0);
    fonts_.emplace(pixels, f);  // a failure is kept too, so it is not tried every frame
    return f;
}

bool TextDrawer::composed(std::string_view text) {
    // all_of is true for an empty range, hence the separate test. A line break is not in the set,
    // so it sends a text down the other path.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c >= '0' && c <= '9') || std::strchr(" %/.:,+-", c) != nullptr;
    });
}

void TextDrawer::beginFrame(float density) {
    density_ = density;
    ++frame_;
}

// Runs only when a text is rendered, so a cached text is not counted again each frame.
void TextDrawer::countMissing(_TTF_Font* f, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t cp = nextCodepoint(text, i);
        if (cp == '\n' || cp == '\r' || cp == '\t') continue;
        if (!TTF_GlyphIsProvided32(f, cp)) ++missing_;
    }
}

const TextDrawer::Glyph* TextDrawer::glyph(_TTF_Font* f, int pixels, std::uint32_t cp) {
    // The size fills the upper half and the codepoint the lower, so the two cannot mix.
    const std::uint64_t key = static_cast<std::uint64_t>(pixels) << 32 | cp;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    Glyph g;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, cp, &minX, &maxX, &minY, &maxY, &advance) == 0) {
        g.minX = minX;
        g.advance = advance;
    }
    if (!TTF_GlyphIsProvided32(f, cp)) ++missing_;
    // Rendered in white so that the colour set at drawing time tints it. If this fails the glyph
    // is kept without a texture: it is not tried again, but its advance still takes up room.
    if (SDL_Surface* s = TTF_RenderGlyph32_Blended(f, cp, SDL_Color{255, 255, 255, 255})) {
        g.texture = SDL_CreateTextureFromSurface(renderer_, s);
        g.w = s->w;
        g.h = s->h;
        SDL_FreeSurface(s);
        if (g.texture) SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
    }
    ++glyphRenders_;
    // The pointer stays good as the map grows, since unordered_map does not move its elements.
    return &glyphs_.emplace(key, g).first->second;
}

void TextDrawer::drawComposed(_TTF_Font* f, int pixels, std::string_view text, SDL_Color c, int align, float x, float y,
                              float w, float h, float sx, float sy) {
    // The first pass only measures, as centring and right alignment need the full width before the
    // first glyph is placed. Kerning must be added alike in both passes, or the text would sit off
    // its place.
    int total = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t cp = nextCodepoint(text, i);
        if (previous) total += TTF_GetFontKerningSizeGlyphs32(f, previous, cp);
        total += glyph(f, pixels, cp)->advance;
        previous = cp;
    }
    // For 60 font pixels at density 2 and scale 1, dw is 30; centred in a rect 100 wide, the text
    // starts 35 in.
    const float k = sx / density_, line = static_cast<float>(TTF_FontHeight(f)) / density_ * sy;
    const float dw = static_cast<float>(total) * k;
    const float left = align == kLeft ? x : align == kRight ? x + w - dw : x + (w - dw) / 2;
    const float top = y + (h - line) / 2;
    int pen = 0;
    previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t cp = nextCodepoint(text, i);
        if (previous) pen += TTF_GetFontKerningSizeGlyphs32(f, previous, cp);
        const Glyph* g = glyph(f, pixels, cp);
        if (g->texture) {
            const SDL_FRect dst{left + static_cast<float>(pen + std::min(0, g->minX)) * k, top,
                                static_cast<float>(g->w) * k, static_cast<float>(g->h) / density_ * sy};
            // Set before each copy because texts of different colours share the texture.
            SDL_SetTextureColorMod(g->texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(g->texture, c.a);
            SDL_RenderCopyF(renderer_, g->texture, nullptr, &dst);
        }
        pen += g->advance;
        previous = cp;
    }
}

// Views, not strings: the overlays' fixed and formatted texts make no copy each frame.
void TextDrawer::draw(std::string_view text, int size, Color color, std::string_view alignment, float x, float y,
                      float w, float h, float sx, float sy) {
    // Written as !(sx > 0) so that a NaN is turned away along with zero and negative scales.
    if (text.empty() || size <= 0 || !(sx > 0) || !(sy > 0) || color.a <= 0) return;
    const int pixels = static_cast<int>(std::lround(static_cast<float>(size) * density_));
    TTF_Font* f = font(pixels);
    if (!f) return;
    const SDL_Color sc = toSdl(color);
    const int align = alignOf(alignment);
    if (composed(text)) return drawComposed(f, pixels, text, sc, align, x, y, w, h, sx, sy);

    // Alpha is left out, so a fading text keeps one texture.
    const std::uint32_t rgb = std::uint32_t{sc.r} << 16 | std::uint32_t{sc.g} << 8 | sc.b;
    // w is already scaled, so the scale is taken out again: 300 at scale 1.5 and density 2 wraps
    // at 400. A text that grows together with its rect therefore keeps its key. The floor of 1
    // matters because SDL_ttf takes 0 to mean no wrapping by width.
    const int wrap = std::max(1, static_cast<int>(std::lround(w / sx * density_)));
    std::uint64_t key = hashBytes(1469598103934665603ull, text.data(), text.size());
    for (const int v : {pixels, static_cast<int>(rgb), wrap, align}) key = hashBytes(key, &v, sizeof v);
    Entry& e = texts_[key];
    e.lastFrame = frame_;
    // The fields are compared as well because two texts may share a hash; the newer then takes
    // over the entry. An entry left without a texture by a failure is rendered again at the next
    // draw.
    if (!e.texture || e.size != pixels || e.rgb != rgb || e.wrap != wrap || e.align != align || e.text != text) {
        if (e.texture) SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
        e.text = text;
        e.size = pixels;
        e.rgb = rgb;
        e.wrap = wrap;
        e.align = align;
        // Alignment is a setting of the font, which other texts of this size share, so it is set
        // before each rendering.
        TTF_SetFontWrappedAlign(f, align == kLeft    ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == kRight ? TTF_WRAPPED_ALIGN_RIGHT
                                                     : TTF_WRAPPED_ALIGN_CENTER);
        countMissing(f, text);
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(f, e.text.c_str(), SDL_Color{sc.r, sc.g, sc.b, 255},
                                                              static_cast<Uint32>(wrap));
        ++textRenders_;
        if (!surface) return;
        e.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        e.w = surface->w;
        e.h = surface->h;
        SDL_FreeSurface(surface);
        if (!e.texture) return;
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    if (!e.texture) return;
    SDL_SetTextureAlphaMod(e.texture, sc.a);
    const float dw = static_cast<float>(e.w) / density_ * sx, dh = static_cast<float>(e.h) / density_ * sy;
    const float dx = align == kLeft ? x : align == kRight ? x + w - dw : x + (w - dw) / 2;
    const SDL_FRect dst{dx, y + (h - dh) / 2, dw, dh};
    SDL_RenderCopyF(renderer_, e.texture, nullptr, &dst);
}

void TextDrawer::endFrame() {
    // Drops one entry a round, the one drawn longest ago, so texts of the current frame go only
    // when no older ones are left.
    while (texts_.size() > kMostTexts) {
        auto oldest = texts_.begin();
        for (auto it = texts_.begin(); it != texts_.end(); ++it)
            if (it->second.lastFrame < oldest->second.lastFrame) oldest = it;
        if (oldest->second.texture) SDL_DestroyTexture(oldest->second.texture);
        texts_.erase(oldest);
    }
}

}  // namespace platform
