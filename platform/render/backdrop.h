// Behind the world: a vertical gradient (a kept opaque texture, copied each
// frame instead of clearing) and the theme's parallax layers, scaffolding
// far behind the shaft in colours mixed with the gradient where they stand
// (opaque quads with a colour per corner) and motes drifting nearer.
#pragma once

#include "platform/render/feedback.h"
#include "platform/render/painter.h"
#include "platform/render/theme.h"

#include <SDL.h>

#include <array>
#include <vector>

namespace platform {

class BackdropPainter {
public:
    explicit BackdropPainter(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~BackdropPainter();
    BackdropPainter(const BackdropPainter&) = delete;
    BackdropPainter& operator=(const BackdropPainter&) = delete;

    // The gradient over the whole screen, then the layers.
    void draw(Painter& painter, const Backdrop& backdrop, const std::vector<ParallaxLayer>& layers, const View& view,
              double now, std::uint64_t seed);
    // The gradient's colour at a screen row (what tests and layers mix with).
    static Color at(const Backdrop& backdrop, float y);

private:
    struct Made {
        Backdrop backdrop;
        SDL_Texture* texture = nullptr;
    };
    SDL_Texture* gradient(const Backdrop& backdrop);
    void girders(Painter& painter, const Backdrop& backdrop, const ParallaxLayer& layer, const View& view);
    void motes(Painter& painter, const ParallaxLayer& layer, const View& view, double now, std::uint64_t seed);

    SDL_Renderer* renderer_;
    std::array<Made, 8> made_{};  // the latest gradients, a retry's included
    std::size_t nextMade_ = 0;
};

}  // namespace platform
