// Texts through SDL_ttf without heap work in steady frames.
//
// A text of words is rendered once into a texture kept by its content (text,
// size, colour, wrap width, alignment, density), so it is made again neither
// on the next frame nor when a retried scene shows it anew. A text of digits
// and signs only (a percentage, a counter, a clock) changes as the game goes:
// it is composed of glyph textures, each rendered once per size, so a new
// value costs no rendering (and no shaping, whose buffers come from the heap).
// Textures are white or in the text's colour; alpha is applied when drawn.
#pragma once

#include "platform/core/math.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

struct _TTF_Font;  // NOLINT(bugprone-reserved-identifier): SDL_ttf's own name for TTF_Font

namespace platform {

class TextDrawer {
public:
    // Opens the font (error() says why when it cannot: texts are then left out).
    explicit TextDrawer(SDL_Renderer* renderer, std::string fontPath);
    ~TextDrawer();
    TextDrawer(const TextDrawer&) = delete;
    TextDrawer& operator=(const TextDrawer&) = delete;

    const std::string& error() const { return error_; }

    void beginFrame(float density);
    // The text in the rect (x, y, w, h), wrapped at its width, aligned
    // "left", "right" or centred, scaled by (sx, sy) about nothing (the rect
    // is already scaled).
    void draw(std::string_view text, int size, Color c, std::string_view align, float x, float y, float w, float h,
              float sx, float sy);
    // Lets the least recently drawn texts go past the limit.
    void endFrame();

    // Whether a text is drawn from glyphs (digits, signs and spaces, one line).
    static bool composed(std::string_view text);

    // Text textures made so far, glyphs made so far, and those held now.
    std::uint64_t textRenders() const { return textRenders_; }
    std::uint64_t glyphRenders() const { return glyphRenders_; }
    std::size_t cachedTexts() const { return texts_.size(); }
    // Characters of drawn texts that the font has no glyph for, so far.
    std::uint64_t missingGlyphs() const { return missing_; }

private:
    struct Entry {
        std::string text;
        int size = 0;
        std::uint32_t rgb = 0;
        int wrap = 0;
        int align = 0;
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::uint64_t lastFrame = 0;
    };
    struct Glyph {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int minX = 0, advance = 0;
    };

    _TTF_Font* font(int pixels);
    const Glyph* glyph(_TTF_Font* f, int pixels, std::uint32_t codepoint);
    void countMissing(_TTF_Font* f, std::string_view text);
    void drawComposed(_TTF_Font* f, int pixels, std::string_view text, SDL_Color c, int align, float x, float y,
                      float w, float h, float sx, float sy);

    SDL_Renderer* renderer_;
    std::string fontPath_;
    std::string error_;
    bool ttf_ = false;
    std::map<int, _TTF_Font*> fonts_;
    std::unordered_map<std::uint64_t, Entry> texts_;   // by content
    std::unordered_map<std::uint64_t, Glyph> glyphs_;  // by size and codepoint
    float density_ = 1;
    std::uint64_t frame_ = 0;
    std::uint64_t textRenders_ = 0, glyphRenders_ = 0, missing_ = 0;
};

}  // namespace platform
