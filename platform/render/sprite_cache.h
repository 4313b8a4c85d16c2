// Textures of painted sprites, kept by a key that names what was painted
// (its kind, variant, pixel size and colours). A sprite is painted the first
// time it is asked for; the cache holds at most a few hundred and lets the
// least recently used go, so the sizes of a level, once seen, are drawn by
// copies alone, retries included.
#pragma once

#include "platform/render/pixel_art.h"

#include <SDL.h>

#include <cstdint>
#include <unordered_map>

namespace platform {

struct Sprite {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
};

inline std::uint64_t spriteKey(int kind, int variant, int w, int h, int extra = 0) {
    return (static_cast<std::uint64_t>(kind & 0xff) << 56) | (static_cast<std::uint64_t>(variant & 0xff) << 48) |
           (static_cast<std::uint64_t>(w & 0xffff) << 32) | (static_cast<std::uint64_t>(h & 0xffff) << 16) |
           static_cast<std::uint64_t>(extra & 0xffff);
}

class SpriteCache {
public:
    // Larger than this either way is never painted (shapes scaled far past the
    // screen are drawn flat instead).
    static constexpr int kLargest = 2048;

    explicit SpriteCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SpriteCache() { clear(); }
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    // The sprite of `key`, w x h pixels, painted by paint(Pixels&) when it is
    // not kept; no texture when the size is out of range or SDL fails.
    template <class F>
    Sprite get(std::uint64_t key, int w, int h, bool opaque, F paint) {
        if (w < 1 || h < 1 || w > kLargest || h > kLargest) return {};
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            Pixels pixels(w, h);
            paint(pixels);
            it = entries_.emplace(key, Entry{{pixels.texture(renderer_, opaque), w, h}, frame_}).first;
            ++painted_;
        }
        it->second.lastFrame = frame_;
        return it->second.sprite;
    }
    // Once a frame: lets the least recently used go past the limit.
    void endFrame();
    void clear();
    std::size_t size() const { return entries_.size(); }
    std::uint64_t painted() const { return painted_; }

private:
    struct Entry {
        Sprite sprite;
        std::uint64_t lastFrame = 0;
    };
    static constexpr std::size_t kMostKept = 384;

    SDL_Renderer* renderer_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t painted_ = 0;
};

}  // namespace platform
