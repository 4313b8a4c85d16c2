/*
 * Ages and drops cached textures; each must be destroyed by hand before its entry goes, as a
 * Sprite does not own it.
 */
#include "platform/render/sprite_cache.h"

namespace platform {

void SpriteCache::endFrame() {
    ++frame_;
    while (entries_.size() > kMostKept) {
        auto oldest = entries_.begin();
        // Scans all entries for each one dropped, so the cost falls only on frames over the limit.
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.lastFrame < oldest->second.lastFrame) oldest = it;
        if (oldest->second.sprite.texture) SDL_DestroyTexture(oldest->second.sprite.texture);
        entries_.erase(oldest);
    }
}

void SpriteCache::clear() {
    for (auto& [key, e] : entries_)
        if (e.sprite.texture) SDL_DestroyTexture(e.sprite.texture);
    entries_.clear();
}

}  // namespace platform
